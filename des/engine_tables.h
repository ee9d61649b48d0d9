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
#include <tuple>
#include <type_traits>
#include <utility>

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

// One byte unpacked into eight bit bytes (0 or 1), most significant bit first, as a word to store
// with memcpy in memory order. Shifts and masks only, no table indexed by the byte: it unpacks
// subkeys and the work areas, which are secret.
constexpr std::uint64_t BitsOfByte(std::uint8_t v) noexcept {
    // Eight copies of v, 9 bits apart (they do not overlap, so no carries): bit 7 of byte i of
    // the product is bit 7 - i of v.
    const std::uint64_t x = ((v * 0x8040201008040201ull) >> 7) & 0x0101010101010101ull;
    return std::endian::native == std::endian::little ? x : __builtin_bswap64(x);
}

constexpr bool BitsOfByteIsRight() {
    for (unsigned v = 0; v < 256; ++v) {
        const std::uint64_t word = BitsOfByte(static_cast<std::uint8_t>(v));
        for (unsigned j = 0; j < 8; ++j) {
            const unsigned byte_of_memory = std::endian::native == std::endian::little ? j : 7 - j;
            if (((word >> (8 * byte_of_memory)) & 0xFF) != ((v >> (7 - j)) & 1u)) return false;
        }
    }
    return true;
}
static_assert(BitsOfByteIsRight(), "BitsOfByte does not unpack most significant bit first");

// A fixed FIPS-style selection (as Select) done as a few masked shifts: the input bits that move
// by the same distance move together. The work does not depend on the data, and no table is
// indexed by it, so the key schedule runs in constant time.
struct ShiftGroup {
    int shift;  // left by this much; negative: right
    std::uint64_t mask;  // the input bits that move by it
};

template <std::size_t N>
constexpr int ShiftOf(unsigned in_width, unsigned out_width, const std::array<std::uint8_t, N>& table, std::size_t i) {
    return static_cast<int>(out_width - 1 - i) - static_cast<int>(in_width - table[i]);
}

template <std::size_t N>
constexpr std::size_t ShiftGroupCount(unsigned in_width, const std::array<std::uint8_t, N>& table) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < N; ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) seen = seen || ShiftOf(in_width, N, table, j) == ShiftOf(in_width, N, table, i);
        if (!seen) ++count;
    }
    return count;
}

template <std::size_t G, std::size_t N>
constexpr std::array<ShiftGroup, G> MakeShiftGroups(unsigned in_width, const std::array<std::uint8_t, N>& table) {
    std::array<ShiftGroup, G> groups{};
    std::size_t used = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const int shift = ShiftOf(in_width, N, table, i);
        std::size_t g = 0;
        while (g < used && groups[g].shift != shift) ++g;
        if (g == used) groups[used++] = ShiftGroup{shift, 0};
        groups[g].mask |= 1ull << (in_width - table[i]);
    }
    return groups;
}

template <int Shift, std::uint64_t Mask>
constexpr std::uint64_t MoveBits(std::uint64_t in) noexcept {
    if constexpr (Shift >= 0) return (in & Mask) << Shift;
    else return (in & Mask) >> -Shift;
}

template <const auto& Groups, std::size_t... I>
constexpr std::uint64_t ApplyShiftGroups(std::uint64_t in, std::index_sequence<I...>) noexcept {
    return (MoveBits<Groups[I].shift, Groups[I].mask>(in) | ...);
}

// Unrolled at compile time, so that every shift and mask is an immediate.
template <const auto& Groups>
constexpr std::uint64_t ApplyShiftGroups(std::uint64_t in) noexcept {
    return ApplyShiftGroups<Groups>(in, std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(Groups)>>>{});
}

inline constexpr auto kPC1Groups = MakeShiftGroups<ShiftGroupCount(64, PC1)>(64, PC1);
inline constexpr auto kPC2Groups = MakeShiftGroups<ShiftGroupCount(56, PC2)>(56, PC2);

// PC-2 takes its first 24 bits from C and its last 24 from D, so it splits into two selections
// of 24 bits from 28. Each runs on two rounds' halves at once, one in each 32-bit lane of a
// word: no shift carries a bit out of its lane, since each selected bit lands below bit 24 of it.
constexpr std::array<std::uint8_t, 24> PC2Half(unsigned half) {
    std::array<std::uint8_t, 24> table{};
    for (unsigned k = 0; k < 24; ++k) table[k] = static_cast<std::uint8_t>(PC2[24 * half + k] - 28 * half);
    return table;
}
inline constexpr auto kPC2C = PC2Half(0);
inline constexpr auto kPC2D = PC2Half(1);

template <std::size_t G>
constexpr std::array<ShiftGroup, G> InBothLanes(std::array<ShiftGroup, G> groups) {
    for (auto& g : groups) g.mask |= g.mask << 32;
    return groups;
}
inline constexpr auto kPC2CPairGroups = InBothLanes(MakeShiftGroups<ShiftGroupCount(28, kPC2C)>(28, kPC2C));
inline constexpr auto kPC2DPairGroups = InBothLanes(MakeShiftGroups<ShiftGroupCount(28, kPC2D)>(28, kPC2D));

constexpr bool PC2HalvesMatchTable() {
    for (unsigned k = 0; k < 24; ++k)
        if (kPC2C[k] < 1 || kPC2C[k] > 28 || kPC2D[k] < 1 || kPC2D[k] > 28) return false;
    for (unsigned k = 0; k < 28; ++k) {
        const std::uint64_t unit = 1ull << k;
        const std::uint64_t c = Select(unit, 28, kPC2C), d = Select(unit, 28, kPC2D);
        // As C, then as D, in each lane: the other lane stays clear.
        if (ApplyShiftGroups<kPC2CPairGroups>(unit) != c || ApplyShiftGroups<kPC2CPairGroups>(unit << 32) != c << 32) return false;
        if (ApplyShiftGroups<kPC2DPairGroups>(unit) != d || ApplyShiftGroups<kPC2DPairGroups>(unit << 32) != d << 32) return false;
        if (Select(unit << 28, 56, PC2) != c << 24 || Select(unit, 56, PC2) != d) return false;
    }
    return true;
}
static_assert(PC2HalvesMatchTable(), "the PC-2 halves disagree with PC-2");

constexpr bool ShiftGroupsMatchTables() {
    for (unsigned k = 0; k < 64; ++k)
        if (ApplyShiftGroups<kPC1Groups>(1ull << k) != Select(1ull << k, 64, PC1)) return false;
    for (unsigned k = 0; k < 56; ++k)
        if (ApplyShiftGroups<kPC2Groups>(1ull << k) != Select(1ull << k, 56, PC2)) return false;
    return true;
}
static_assert(ShiftGroupsMatchTables(), "the shift groups disagree with PC-1 / PC-2");

}  // namespace Des::detail
