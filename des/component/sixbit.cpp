// SPDX-License-Identifier: MIT
// The six-bit text: XXencode's 64 characters, three bytes to four characters, no pad characters.
// The input's bits, most significant first, are cut into groups of six; a short last group is
// completed with zero bits.
#include "des/des.h"

namespace Des {

const std::array<char, 64> SixBitAlphabet = {
    '+', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
    'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
    'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
    'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
};

std::uint8_t CharToSixBits(char c) noexcept {
    const auto u = static_cast<std::uint8_t>(c);
    if (u >= '0' && u <= '9') return static_cast<std::uint8_t>(u - 46);
    if (u >= 'A' && u <= 'Z') return static_cast<std::uint8_t>(u - 53);
    if (u >= 'a' && u <= 'z') return static_cast<std::uint8_t>(u - 59);
    if (u == '-') return 1;
    return 0;  // '+' and every byte outside the alphabet
}

namespace {

constexpr std::size_t EncodedLength(std::size_t bytes) noexcept { return (4 * bytes + 2) / 3; }
constexpr std::size_t DecodedLength(std::size_t chars) noexcept { return 3 * chars / 4; }

char Char(unsigned value) noexcept { return SixBitAlphabet[value & 63]; }

}  // namespace

std::string TDES::EncodeString(const std::string& in) const {
    const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
    const std::size_t n = in.size();
    std::string text(EncodedLength(n), '\0');
    // Each group of up to three bytes; a missing byte counts as zero and a character made of
    // missing bits only is not written.
    for (std::size_t i = 0, j = 0; i < n; i += 3, j += 4) {
        char* o = text.data() + j;
        const std::size_t left = n - i;
        const unsigned a = p[i], b = left > 1 ? p[i + 1] : 0u, c = left > 2 ? p[i + 2] : 0u;
        o[0] = Char(a >> 2);
        o[1] = Char((a << 4) | (b >> 4));
        if (left > 1) o[2] = Char((b << 2) | (c >> 6));
        if (left > 2) o[3] = Char(c);
    }
    return text;
}

std::string TDES::DecodeString(const std::string& in) const {
    const std::size_t m = in.size();
    std::string bytes(DecodedLength(m), '\0');
    // Each group of up to four characters; bits of a last character that do not complete a byte
    // are dropped.
    for (std::size_t i = 0, j = 0; i < m; i += 4, j += 3) {
        auto* o = reinterpret_cast<std::uint8_t*>(bytes.data()) + j;
        const std::size_t left = m - i;
        const unsigned v0 = CharToSixBits(in[i]);
        const unsigned v1 = left > 1 ? CharToSixBits(in[i + 1]) : 0u;
        const unsigned v2 = left > 2 ? CharToSixBits(in[i + 2]) : 0u;
        const unsigned v3 = left > 3 ? CharToSixBits(in[i + 3]) : 0u;
        if (left > 1) o[0] = static_cast<std::uint8_t>((v0 << 2) | (v1 >> 4));
        if (left > 2) o[1] = static_cast<std::uint8_t>((v1 << 4) | (v2 >> 2));
        if (left > 3) o[2] = static_cast<std::uint8_t>((v2 << 6) | v3);
    }
    return bytes;
}

}  // namespace Des
