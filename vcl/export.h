// SPDX-License-Identifier: MIT
// What the framework library libvaro_vcl and the runtime packages (libvcl40, libVCL35) offer to
// applications and packages. They compile with hidden visibility, so only what is marked here is
// exported: the classes and functions of namespace Vcl, never Vcl::detail. VARO_VCL_LOCAL keeps a
// private member of an exported class inside the library.
#pragma once

#define VARO_VCL_API __attribute__((visibility("default")))
#define VARO_VCL_LOCAL __attribute__((visibility("hidden")))
