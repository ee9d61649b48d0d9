// SPDX-License-Identifier: MIT
#include "des/core/six_bit.h"

namespace Des::core {

namespace {
char Char(unsigned value) noexcept { return kSixBitAlphabet[value & 63]; }
}  // namespace

void EncodeSixBit(const std::uint8_t* in, std::size_t n, char* out) noexcept {
    // Each group of up to three bytes; a missing byte counts as zero and a character made of
    // missing bits only is not written.
    for (std::size_t i = 0; i < n; i += 3, out += 4) {
        const std::size_t left = n - i;
        const unsigned a = in[i], b = left > 1 ? in[i + 1] : 0u, c = left > 2 ? in[i + 2] : 0u;
        out[0] = Char(a >> 2);
        out[1] = Char((a << 4) | (b >> 4));
        if (left > 1) out[2] = Char((b << 2) | (c >> 6));
        if (left > 2) out[3] = Char(c);
    }
}

void DecodeSixBit(const char* in, std::size_t m, std::uint8_t* out) noexcept {
    // Each group of up to four characters; bits of a last character that do not complete a byte
    // are dropped.
    for (std::size_t i = 0; i < m; i += 4, out += 3) {
        const std::size_t left = m - i;
        const unsigned v0 = SixBitValue(in[i]);
        const unsigned v1 = left > 1 ? SixBitValue(in[i + 1]) : 0u;
        const unsigned v2 = left > 2 ? SixBitValue(in[i + 2]) : 0u;
        const unsigned v3 = left > 3 ? SixBitValue(in[i + 3]) : 0u;
        if (left > 1) out[0] = static_cast<std::uint8_t>((v0 << 2) | (v1 >> 4));
        if (left > 2) out[1] = static_cast<std::uint8_t>((v1 << 4) | (v2 >> 2));
        if (left > 3) out[2] = static_cast<std::uint8_t>((v2 << 6) | v3);
    }
}

}  // namespace Des::core
