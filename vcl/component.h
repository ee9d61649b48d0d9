// SPDX-License-Identifier: MIT
// TComponent: the base of every component, with an owner that frees what it owns.
//
//   Vcl::TComponent form{nullptr};
//   auto* child = new Vcl::TComponent(&form);   // owned by form
//   child->SetName("Child1");
//   form.FindComponent("child1") == child;      // names compare without regard to case
//   // ~form deletes child
#pragma once

#include "vcl/requires_cxx20.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vcl/export.h"

namespace Vcl {

// A name a component can take: empty, or an identifier (IsValidIdent) other than the words of the
// form format ("object", "end"), so that every name can be stored in a form and read back.
VARO_VCL_API bool IsValidComponentName(std::string_view name) noexcept;

class VARO_VCL_API TComponent {
public:
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }

    // Components owned by this one, in the order they were inserted.
    int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }
    // The owned component of that name, compared as identifiers are (without regard to case);
    // nullptr for an empty name. Takes constant time.
    TComponent* FindComponent(std::string_view name) const;

    const std::string& Name() const noexcept { return FName; }
    // Raises EComponentError, keeping the old name, for a name that is not IsValidComponentName
    // ("'1bad' is not a valid component name") or that another component of the same owner has
    // ("a component named DES1 already exists").
    void SetName(const std::string& value);

    std::intptr_t Tag() const noexcept { return FTag; }
    void SetTag(std::intptr_t value) noexcept { FTag = value; }

private:
    VARO_VCL_LOCAL void InsertComponent(TComponent* component);
    VARO_VCL_LOCAL void RemoveComponent(TComponent* component) noexcept;
    // Moves `component` in the name index from its name to `name`, or raises for a name in use.
    VARO_VCL_LOCAL void Rename(TComponent* component, const std::string& name);
    VARO_VCL_LOCAL void Unindex(std::string_view name) noexcept;

    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
    // Hashes and compares names as SameText does; looks up by string_view without a copy.
    struct VARO_VCL_LOCAL TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct VARO_VCL_LOCAL TNameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    // The owned components that have a name, by their name.
    std::unordered_map<std::string, TComponent*, TNameHash, TNameEqual> FNameIndex;
    std::string FName;
    std::intptr_t FTag = 0;
};

}  // namespace Vcl
