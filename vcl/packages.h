// SPDX-License-Identifier: MIT
// Package loading for a host. A package is a shared library built against one build of the
// framework (its runtime package, vcl40 or VCL35); see package_abi.h for what it exports.
//
//   Vcl::HModule p = Vcl::LoadPackage("./velpak40.so", Vcl::TLoadMode::DesignTime);
//   Vcl::PaletteClasses("Crypto");          // TDES, put there by Des::Register()
//   Vcl::GetPackageDescription(p);          // "Varo DES"
//   Vcl::UnloadPackage(p);                  // Finalize; TDES leaves the palette
//
// LoadPackage refuses, with EPackageError, a file that is not a complete shared object of this
// machine with the package entry points (checked before it is mapped, package_file.h), one that
// someone other than the user or root could have put where it is (package_location.h), an
// installed one that is no longer the file installed, one that fails to load in a trial process,
// or a package that requires a runtime other than this host's (RuntimePackageName()).
#pragma once

#include "vcl/requires_cxx20.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/export.h"
#include "vcl/package_file.h"

namespace Vcl {

using HModule = void*;

enum class TLoadMode : std::uint8_t {
    RunTime,     // Initialize only
    DesignTime,  // Initialize, then each contained unit's registration routine
};

struct VARO_VCL_API TPackageInfo {
    std::string Name;
    std::vector<std::string> Flags;
    std::vector<std::string> Requires;
    std::vector<std::string> Contains;  // units, in initialisation order
};

// The runtime package name of this build of the framework ("vcl40", "VCL35", or "vcl" for the
// static build that tests link).
VARO_VCL_API const char* RuntimePackageName() noexcept;

// The exported symbol of unit `unit`'s registration routine: the C++ name of
// <Unit>::Register(), where <Unit> is the unit name with its first letter upper case and the rest
// lower case (unit "des" -> Des::Register() -> "_ZN3Des8RegisterEv").
VARO_VCL_API std::string RegisterProcName(std::string_view unit);

// Loads the package file `file_name` (a name without a slash is a file in the current folder, never
// one searched for in the loader's library path): EPackageError names the file and the reason.
// The file is opened once, checked (package_file.h, and where it is: package_location.h) and
// loaded from that open file, so a file put under its name after the check is never the one
// loaded.
// Without `installed`, the package is first loaded, initialised and unloaded in a child process:
// a damaged file that passes the check but kills the loader, or its own code, kills only the
// child and is refused here, the signal named. The caller must have no other threads at that
// moment (the child is forked, not executed).
// With `installed`, the identity the file had when a host installed it (and tried it so), the
// open file must still have that identity: a file changed or put in its place since is refused
// before any of its code runs, in a trial or here.
VARO_VCL_API HModule LoadPackage(const std::string& file_name, TLoadMode mode, const std::optional<TFileIdentity>& installed = std::nullopt);
// Finalize, take the package's classes off the registry and palette, close the library. The host
// frees the components of the package's classes first.
VARO_VCL_API void UnloadPackage(HModule module) noexcept;
// The identity of a loaded package's file as it was checked and loaded.
VARO_VCL_API TFileIdentity PackageFileIdentity(HModule module);

// A resource's bytes, or an empty span when the package has none of that type and name.
VARO_VCL_API std::span<const std::uint8_t> FindResource(HModule module, std::string_view type, std::string_view name);
// The "PACKAGEINFO" resource; EPackageError when it is missing.
VARO_VCL_API TPackageInfo GetPackageInfo(HModule module);
// The "DESCRIPTION" resource (UTF-16) as UTF-8; empty when there is none.
VARO_VCL_API std::string GetPackageDescription(HModule module);

}  // namespace Vcl
