// The width of a printed CBC-MAC: --bits N keeps the leftmost N bits (16 to 64, a multiple of 8),
// as FIPS 113 and ANSI X9.9 allow. --expect is compared at the same width.
#pragma once

#include <string>
#include <string_view>

#include "des/des.h"

namespace Vdes {

// Throws Failure(ExitUsage) for a width outside 16..64 or not a multiple of 8.
void CheckMacBits(int bits);

// The leftmost `bits` bits of `mac` as upper-case hex digits (bits / 4 of them).
std::string MacHex(const Des::TBlock& mac, int bits);

// The --expect value: bits / 4 hex digits of either case, into the leftmost bytes of a block.
// Throws Failure(ExitUsage) for anything else.
Des::TBlock ParseExpectedMac(std::string_view hex, int bits);

// Whether the leftmost `bits` bits of the two agree; the time taken does not tell where they differ.
bool MacMatches(const Des::TBlock& mac, const Des::TBlock& expected, int bits);

}  // namespace Vdes
