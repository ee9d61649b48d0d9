#include "tools/vdes/formats/mac_width.h"

#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

void CheckMacBits(int bits) {
    if (bits < 16 || bits > 64 || bits % 8 != 0)
        throw Failure(ExitUsage, "--bits " + std::to_string(bits) + ": use 16 to 64, a multiple of 8");
}

std::string MacHex(const Des::TBlock& mac, int bits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < static_cast<std::size_t>(bits / 8); ++i) {
        text.push_back(Digits[mac[i] >> 4]);
        text.push_back(Digits[mac[i] & 0xF]);
    }
    return text;
}

Des::TBlock ParseExpectedMac(std::string_view hex, int bits) {
    const std::size_t digits = static_cast<std::size_t>(bits / 4);
    // The digits given, then zeros up to a whole block for the one hex parser.
    Des::TBlock want{};
    if (hex.size() != digits || !ParseHexBlock(std::string(hex) + std::string(16 - digits, '0'), want))
        throw Failure(ExitUsage, "--expect: '" + std::string(hex) + "' is not " + std::to_string(digits) +
                                     " hex digits (a MAC of " + std::to_string(bits) + " bits)");
    return want;
}

bool MacMatches(const Des::TBlock& mac, const Des::TBlock& expected, int bits) {
    unsigned diff = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(bits / 8); ++i) diff |= static_cast<unsigned>(mac[i] ^ expected[i]);
    return diff == 0;
}

}  // namespace Vdes
