// Small string helpers of the framework layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Vcl {

// The value in upper-case hexadecimal, zero-padded on the left to at least `digits` digits.
//   IntToHex(10, 2) == "0A";  IntToHex(0x1234, 2) == "1234"
std::string IntToHex(std::uint64_t value, int digits);

// Equal but for ASCII letter case, as identifiers of the framework compare:
//   SameText("CipherMode", "ciphermode") == true
bool SameText(std::string_view a, std::string_view b) noexcept;

}  // namespace Vcl
