// SPDX-License-Identifier: MIT
#include "vcl/typinfo.h"

#include <algorithm>

#include "vcl/component.h"
#include "vcl/sysutils.h"

namespace Vcl {

std::string_view TEnumInfo::NameOf(std::int64_t ordinal) const noexcept {
    if (ordinal < MinValue || ordinal > MaxValue) return {};
    return Names[static_cast<std::size_t>(ordinal - MinValue)];
}

std::optional<int> TEnumInfo::ValueOf(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name)) return MinValue + static_cast<int>(i);
    return std::nullopt;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
    std::vector<const TClassInfo*> lineage;
    for (const TClassInfo* c = this; c != nullptr; c = c->Parent) lineage.push_back(c);
    std::vector<const TPropInfo*> all;
    for (auto it = lineage.rbegin(); it != lineage.rend(); ++it)
        for (const TPropInfo& p : (*it)->OwnProperties) all.push_back(&p);
    return all;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const noexcept {
    for (const TClassInfo* c = this; c != nullptr; c = c->Parent)
        for (const TPropInfo& p : c->OwnProperties)
            if (SameText(p.Name, name)) return &p;
    return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const noexcept {
    for (const TClassInfo* c = this; c != nullptr; c = c->Parent)
        if (c == &ancestor) return true;
    return false;
}

namespace {

constinit const TPropInfo ComponentProperties[] = {
    Published<&TComponent::Name, &TComponent::SetName>("Name").NotStored(),
    Published<&TComponent::Tag, &TComponent::SetTag>("Tag").WithDefault(0),
};

}  // namespace

constinit const TClassInfo TComponentInfo = {"TComponent", "classes", nullptr, ComponentProperties, &typeid(TComponent),
                                   [](TComponent* owner) { return new TComponent(owner); }};

}  // namespace Vcl
