// Packed forms of the FIPS 46 tables, derived at compile time from tables.h.
//
// Conventions of the packed engine:
// - a block is a 64-bit word loaded big-endian, so FIPS bit k is bit 64 - k of the word;
// - a half is a 32-bit word, FIPS bit k at bit 32 - k;
// - inside the rounds both halves are kept rotated left by one, so that the eight six-bit groups
//   of the expansion E lie at byte boundaries of R and of R rotated right by 4 (see KeyWords).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "des/tables.h"

namespace Des::detail {

constexpr std::uint32_t Rotl32(std::uint32_t x, unsigned n) noexcept {
    n &= 31;
    return n == 0 ? x : (x << n) | (x >> (32 - n));
}
constexpr std::uint32_t Rotr32(std::uint32_t x, unsigned n) noexcept { return Rotl32(x, 32 - (n & 31)); }

// Bit `k` (FIPS numbering, from 1) of a packed word of `width` bits.
constexpr unsigned BitOf(std::uint64_t word, unsigned width, unsigned k) noexcept {
    return static_cast<unsigned>((word >> (width - k)) & 1u);
}

// Generic FIPS-style selection: output bit i (of out_width) is input bit table[i] (of in_width).
template <std::size_t N>
constexpr std::uint64_t Select(std::uint64_t in, unsigned in_width, const std::array<std::uint8_t, N>& table) noexcept {
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < N; ++i) out = (out << 1) | BitOf(in, in_width, table[i]);
    return out;
}

// SP tables: S-box s applied to a six-bit group, then P, in the rotated domain. Indexed by a
// whole byte (the top two bits are ignored) so that a lookup is one byte extract and one load.
using SPTable = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SPTable MakeSPTable() {
    SPTable sp{};
    for (unsigned s = 0; s < 8; ++s) {
        for (unsigned index = 0; index < 256; ++index) {
            const unsigned v = index & 63u;
            const unsigned row = ((v >> 4) & 2u) | (v & 1u);
            const unsigned column = (v >> 1) & 15u;
            const unsigned value = SBOX[64 * s + 16 * row + column];
            const std::uint32_t sbox_out = static_cast<std::uint32_t>(value) << (28 - 4 * s);
            const auto permuted = static_cast<std::uint32_t>(Select(sbox_out, 32, P));
            sp[s][index] = Rotl32(permuted, 1);
        }
    }
    return sp;
}
inline constexpr SPTable kSP = MakeSPTable();

// One byte of a packed area unpacked into eight bit bytes (0 or 1), most significant bit first,
// as a word to store with memcpy in memory order.
constexpr std::array<std::uint64_t, 256> MakeBitsOfByte() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        std::array<std::uint8_t, 8> bits{};
        for (unsigned j = 0; j < 8; ++j) bits[j] = static_cast<std::uint8_t>((v >> (7 - j)) & 1u);
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little)
            for (unsigned j = 8; j-- > 0;) word = (word << 8) | bits[j];
        else
            for (unsigned j = 0; j < 8; ++j) word = (word << 8) | bits[j];
        table[v] = word;
    }
    return table;
}
inline constexpr std::array<std::uint64_t, 256> kBitsOfByte = MakeBitsOfByte();

// Key schedule tables: PC-1 contributions of each key byte, and PC-2 contributions of each
// seven-bit group of C and of D. C D is a 56-bit word with C in the top 28 bits.
constexpr std::array<std::array<std::uint64_t, 256>, 8> MakePC1Table() {
    std::array<std::array<std::uint64_t, 256>, 8> table{};
    for (unsigned byte = 0; byte < 8; ++byte)
        for (unsigned v = 0; v < 256; ++v)
            table[byte][v] = Select(static_cast<std::uint64_t>(v) << (56 - 8 * byte), 64, PC1);
    return table;
}
inline constexpr auto kPC1 = MakePC1Table();

constexpr std::array<std::array<std::uint64_t, 128>, 8> MakePC2Table() {
    std::array<std::array<std::uint64_t, 128>, 8> table{};
    for (unsigned group = 0; group < 8; ++group)
        for (unsigned v = 0; v < 128; ++v)
            table[group][v] = Select(static_cast<std::uint64_t>(v) << (49 - 7 * group), 56, PC2);
    return table;
}
inline constexpr auto kPC2 = MakePC2Table();

}  // namespace Des::detail
