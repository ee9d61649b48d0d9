// What a package built from the unit offers to applications. Packages compile with hidden
// visibility, so only what is marked here is exported:
//   DES_API        the class TDES, its type information and Register: exported by every package
//   DES_EXTRA_API  the constant tables and CharToSixBits: exported only when DES_EXPORT_UNIT_TABLES
//                  is 1 (velpak35)
#pragma once

#ifndef DES_EXPORT_UNIT_TABLES
#define DES_EXPORT_UNIT_TABLES 0
#endif

#define DES_API __attribute__((visibility("default")))
#if DES_EXPORT_UNIT_TABLES
#define DES_EXTRA_API DES_API
#else
#define DES_EXTRA_API
#endif
