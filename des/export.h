// SPDX-License-Identifier: MIT
// What a shared library or package built from the unit offers to applications. They compile
// with hidden visibility, so only what is marked here is exported:
//   VARO_DES_API        the class TDES, its type information and Register: exported by every build
//   VARO_DES_EXTRA_API  CharToSixBits and SixBitAlphabet: exported only when
//                       VARO_DES_EXPORT_UNIT_TABLES is 1 (the shared library libvaro_des; velpak35,
//                       which exports the constant tables too)
//   VARO_DES_LOCAL      a member of an exported class that stays inside the library (TDES's
//                       private operations: no caller outside can reach them)
#pragma once

#ifndef VARO_DES_EXPORT_UNIT_TABLES
#define VARO_DES_EXPORT_UNIT_TABLES 0
#endif

#define VARO_DES_API __attribute__((visibility("default")))
#define VARO_DES_LOCAL __attribute__((visibility("hidden")))
#if VARO_DES_EXPORT_UNIT_TABLES
#define VARO_DES_EXTRA_API VARO_DES_API
#else
#define VARO_DES_EXTRA_API
#endif
