// SPDX-License-Identifier: MIT
// TDES as the host sees it: its type information and its place on the palette.
#include "des/component/register.h"

#include "des/des.h"
#include "vcl/classes.h"

namespace Des {

namespace {

constexpr std::string_view CipherModeNames[] = {"CBC", "ECB", "CFB", "OFB"};
constexpr std::string_view StringModeNames[] = {"smEncode", "smNormal"};

}  // namespace

constinit const Vcl::TEnumInfo TCipherModeInfo = Vcl::EnumInfo<TCipherMode>("TCipherMode", CipherModeNames);
constinit const Vcl::TEnumInfo TStringModeInfo = Vcl::EnumInfo<TStringMode>("TStringMode", StringModeNames);

namespace {

// Both always stored, no default.
constinit const Vcl::TPropInfo TDESProperties[] = {
    Vcl::Published<&TDES::CipherMode, &TDES::SetCipherMode>("CipherMode", TCipherModeInfo),
    Vcl::Published<&TDES::StringMode, &TDES::SetStringMode>("StringMode", TStringModeInfo),
};

}  // namespace

constinit const Vcl::TClassInfo TDESInfo = Vcl::ClassInfo<TDES>("TDES", "des", Vcl::TComponentInfo, TDESProperties);

void Register() { Vcl::RegisterComponents("Crypto", {&TDESInfo}); }

}  // namespace Des
