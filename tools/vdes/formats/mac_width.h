// SPDX-License-Identifier: MIT
// The width of a printed MAC: --bits N keeps the leftmost N bits (16 to 64, a multiple of 8), as
// FIPS 113, ANSI X9.9 and X9.19 allow. --expect is compared at the same width.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Vdes {

// Throws Failure(ExitUsage) for a width outside 16..64 or not a multiple of 8.
void CheckMacBits(int bits);

// The width an --expect value gives when --bits does not: 4 times its count of digits, for 4 to
// 16 of them, an even count; nothing for another count.
std::optional<int> ExpectedWidth(std::string_view hex);

// The --expect value: bits / 4 hex digits of either case, as bits / 8 bytes. Throws
// Failure(ExitUsage) for anything else.
std::vector<std::uint8_t> ParseExpectedMac(std::string_view hex, int bits);

}  // namespace Vdes
