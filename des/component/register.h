// SPDX-License-Identifier: MIT
// The unit's registration with the host: the type information of TDES and its two enumerations,
// and Register, which the host calls at design time to put TDES on its component palette.
//
//   Des::TDESInfo.Name                 // "TDES", unit "des", parent Vcl::TComponentInfo
//   Des::TDESInfo.Properties()         // Name, Tag, CipherMode, StringMode
//   Des::TCipherModeInfo.NameOf(3)     // "OFB"
#pragma once

#include "des/export.h"
#include "vcl/typinfo.h"

namespace Des {

VARO_DES_API extern const Vcl::TClassInfo TDESInfo;
VARO_DES_API extern const Vcl::TEnumInfo TCipherModeInfo;
VARO_DES_API extern const Vcl::TEnumInfo TStringModeInfo;

// Puts TDES on the palette page "Crypto". Hosts call it; applications never do.
VARO_DES_API void Register();

}  // namespace Des
