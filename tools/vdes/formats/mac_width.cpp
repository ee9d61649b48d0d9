// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/mac_width.h"

#include <string>

#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

void CheckMacBits(int bits) {
    if (bits < 16 || bits > 64 || bits % 8 != 0)
        throw Failure(ExitUsage, "--bits " + std::to_string(bits) + ": use 16 to 64, a multiple of 8");
}

std::optional<int> ExpectedWidth(std::string_view hex) {
    if (hex.size() < 4 || hex.size() > 16 || hex.size() % 2 != 0) return std::nullopt;
    return static_cast<int>(4 * hex.size());
}

std::vector<std::uint8_t> ParseExpectedMac(std::string_view hex, int bits) {
    std::vector<std::uint8_t> want(static_cast<std::size_t>(bits / 8));
    if (!ParseHex(hex, want))
        throw Failure(ExitUsage, "--expect: '" + std::string(hex) + "' is not " + std::to_string(bits / 4) +
                                     " hex digits (a MAC of " + std::to_string(bits) + " bits)");
    return want;
}

}  // namespace Vdes
