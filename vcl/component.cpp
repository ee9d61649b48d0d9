// SPDX-License-Identifier: MIT
#include "vcl/component.h"

#include <algorithm>
#include <utility>

#include "vcl/errors.h"
#include "vcl/sysutils.h"

namespace Vcl {

bool IsValidComponentName(std::string_view name) noexcept {
    return name.empty() || (IsValidIdent(name) && !SameText(name, "object") && !SameText(name, "end"));
}

std::size_t TComponent::TNameHash::operator()(std::string_view name) const noexcept {
    std::size_t hash = 14695981039346656037ull;  // FNV-1a over the letters in lower case
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

bool TComponent::TNameEqual::operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner != nullptr) FOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Children unlink themselves from FComponents as they die, so free from the back.
    while (!FComponents.empty()) delete FComponents.back();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    const auto it = FNameIndex.find(name);
    return it == FNameIndex.end() ? nullptr : it->second;
}

void TComponent::SetName(const std::string& value) {
    if (!IsValidComponentName(value)) throw EComponentError("'" + ForMessage(value) + "' is not a valid component name");
    std::string name = value;  // copied before the owner's index changes, so a failed copy changes nothing
    if (FOwner != nullptr) FOwner->Rename(this, name);
    FName = std::move(name);
}

void TComponent::Rename(TComponent* component, const std::string& name) {
    const std::string& old_name = component->FName;
    if (SameText(name, old_name)) return;  // the same name, or only its case changes
    if (!name.empty() && !FNameIndex.try_emplace(name, component).second)
        throw EComponentError("a component named " + ForMessage(name) + " already exists");
    Unindex(old_name);
}

void TComponent::Unindex(std::string_view name) noexcept {
    if (name.empty()) return;
    const auto it = FNameIndex.find(name);
    if (it != FNameIndex.end()) FNameIndex.erase(it);
}

void TComponent::InsertComponent(TComponent* component) {
    // A new component has no name yet, so it has no place in the index.
    FComponents.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) noexcept {
    // Owners free their components from the back, so search from there.
    const auto it = std::find(FComponents.rbegin(), FComponents.rend(), component);
    if (it != FComponents.rend()) FComponents.erase(std::next(it).base());
    Unindex(component->FName);
}

}  // namespace Vcl
