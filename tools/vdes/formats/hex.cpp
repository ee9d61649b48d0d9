// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/hex.h"

#include <algorithm>
#include <array>

#include "des/secure_wipe.h"

namespace Vdes {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseHex(std::string_view text, std::span<std::uint8_t> out) {
    std::array<std::uint8_t, 64> bytes{};  // a --salt-hex of 64 bytes at most
    if (out.size() > bytes.size() || text.size() != 2 * out.size()) return false;
    bool ok = true;
    for (std::size_t i = 0; i < text.size() && ok; ++i) {
        const int digit = HexDigit(text[i]);
        ok = digit >= 0;
        bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | (digit & 0xF));
    }
    if (ok) std::copy_n(bytes.begin(), out.size(), out.begin());
    Des::SecureWipe(bytes);
    return ok;
}

bool LooksLikeHex(std::string_view text, std::initializer_list<std::size_t> byte_counts) {
    if (std::find(byte_counts.begin(), byte_counts.end(), text.size() / 2) == byte_counts.end() || text.size() % 2 != 0)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

std::string HexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text.push_back(Digits[b >> 4]);
        text.push_back(Digits[b & 0xF]);
    }
    return text;
}

}  // namespace Vdes
