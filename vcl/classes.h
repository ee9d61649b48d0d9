// SPDX-License-Identifier: MIT
// The class registry and the component palette.
//
// A unit's registration routine puts its classes on a palette page:
//   Vcl::RegisterComponents("Crypto", {&Des::TDESInfo});
// which also registers them by name, so that a host (and the form reader) can create them:
//   Vcl::TComponent* c = Vcl::CreateComponent("TDES", &form);   // owned by form
//   Vcl::ClassInfoOf(*c)->Name                                  // "TDES"
// Class names compare without regard to case. Nothing here is thread-safe: the host registers and
// unregisters from one thread.
#pragma once

#include "vcl/requires_cxx20.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/export.h"
#include "vcl/typinfo.h"

namespace Vcl {

// Makes a class known by name. Registering the same class again changes nothing; another class
// of the same name raises EFilerError.
VARO_VCL_API void RegisterClass(const TClassInfo& info);
VARO_VCL_API void UnregisterClass(const TClassInfo& info) noexcept;

// The registered class of that name, or nullptr.
VARO_VCL_API const TClassInfo* FindClass(std::string_view name) noexcept;
// The same; raises EClassNotFound when there is none.
VARO_VCL_API const TClassInfo& GetClass(std::string_view name);

// The type information of the component's own class: TComponentInfo for a plain TComponent,
// otherwise that of a registered class, found by the component's dynamic type; nullptr when the
// class is not registered.
VARO_VCL_API const TClassInfo* ClassInfoOf(const TComponent& component) noexcept;

// A new component of the registered class `name`, owned by `owner` (which may be nullptr).
// Raises EClassNotFound.
VARO_VCL_API TComponent* CreateComponent(std::string_view name, TComponent* owner);

// Registers each class and adds it to the palette page (created on first use), in order.
VARO_VCL_API void RegisterComponents(const std::string& page, std::initializer_list<const TClassInfo*> classes);

// Removes from the registry and the palette every class whose type information satisfies
// `belongs` (used when a package is unloaded); pages left empty disappear.
template <class Predicate>
void UnregisterClassesIf(Predicate belongs);

// The palette: page names in the order they were created, and each page's classes in order.
VARO_VCL_API std::vector<std::string> PalettePages();
VARO_VCL_API std::vector<const TClassInfo*> PaletteClasses(std::string_view page);

namespace detail {
std::vector<const TClassInfo*> RegisteredClasses();
}  // namespace detail

template <class Predicate>
void UnregisterClassesIf(Predicate belongs) {
    for (const TClassInfo* info : detail::RegisteredClasses())
        if (belongs(*info)) UnregisterClass(*info);
}

}  // namespace Vcl
