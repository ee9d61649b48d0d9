#include "tools/vdes/formats/hex.h"

#include "des/wipe.h"

namespace Vdes {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseHexBlock(std::string_view text, Des::TBlock& out) {
    if (text.size() != 16) return false;
    Des::TBlock block{};
    for (std::size_t i = 0; i < 16; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            Des::detail::SecureWipe(block);
            return false;
        }
        block[i / 2] = static_cast<std::uint8_t>(block[i / 2] << 4 | digit);
    }
    out = block;
    Des::detail::SecureWipe(block);
    return true;
}

}  // namespace Vdes
