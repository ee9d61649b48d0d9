// SPDX-License-Identifier: MIT
// What a package library offers its host, in C layout so that any build of the framework reads it:
//
//   extern "C" const Vcl::TResourceTable PackageResources;       every package: its resources
//   extern "C" void Initialize();  extern "C" void Finalize();    every package: unit start and stop
//   extern "C" const Vcl::TPackageInfoTable* GetPackageInfoTable();   some packages: the unit table
//
// and, for each unit U with a registration routine, the C++ function U::Register() (packages.h has
// the naming rule). Resource "PACKAGEINFO" (RCDATA) holds lines "Key=value value ..." for Package,
// Flags, Requires and Contains.
#pragma once

#include <cstddef>

#define VCL_PACKAGE_EXPORT __attribute__((visibility("default")))

namespace Vcl {

extern "C" {

struct TResourceEntry {
    const char* Type;  // "RCDATA", "BITMAP", "ICON", "VERSION"
    const char* Name;
    const unsigned char* Data;
    std::size_t Size;
};

struct TResourceTable {
    std::size_t Count;
    const TResourceEntry* Entries;
};

// One unit of a package, with its initialisation and finalisation (nullptr when it has none).
struct TUnitEntry {
    const char* Name;
    void (*Init)();
    void (*FInit)();
};

struct TPackageInfoTable {
    std::size_t UnitCount;
    const TUnitEntry* Units;
};

}  // extern "C"

}  // namespace Vcl
