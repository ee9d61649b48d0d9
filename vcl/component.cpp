#include "vcl/component.h"

#include <algorithm>

#include "vcl/sysutils.h"

namespace Vcl {

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner != nullptr) FOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Children unlink themselves from FComponents as they die, so free from the back.
    while (!FComponents.empty()) delete FComponents.back();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* component : FComponents)
        if (!name.empty() && SameText(component->FName, name)) return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) { FComponents.push_back(component); }

void TComponent::RemoveComponent(TComponent* component) noexcept {
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it != FComponents.end()) FComponents.erase(it);
}

}  // namespace Vcl
