// SPDX-License-Identifier: MIT
// Small string helpers of the framework layer.
#pragma once

#include "vcl/requires_cxx20.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vcl/export.h"

namespace Vcl {

// The value in upper-case hexadecimal, zero-padded on the left to at least `digits` digits.
//   IntToHex(10, 2) == "0A";  IntToHex(0x1234, 2) == "1234"
VARO_VCL_API std::string IntToHex(std::uint64_t value, int digits);

// Equal but for ASCII letter case, as identifiers of the framework compare:
//   SameText("CipherMode", "ciphermode") == true
VARO_VCL_API bool SameText(std::string_view a, std::string_view b) noexcept;

// A letter or '_', then letters, digits or '_' (ASCII), as identifiers of the framework are:
//   IsValidIdent("DES1") == true;  IsValidIdent("1bad") == false;  IsValidIdent("") == false
VARO_VCL_API bool IsValidIdent(std::string_view text) noexcept;

// The longest piece of outside text that a message repeats, in bytes.
inline constexpr std::size_t MessageTextLimit = 64;
// `text` as a message repeats it: whole when it has at most MessageTextLimit bytes, otherwise cut
// there (not inside a UTF-8 character) and ended with "...".
VARO_VCL_API std::string ForMessage(std::string_view text);

// UTF-16 text, little-endian, as UTF-8: up to the first zero unit or the end (an odd last byte is
// ignored). A surrogate without its other half becomes U+FFFD.
VARO_VCL_API std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace Vcl
