// SPDX-License-Identifier: MIT
// Packed forms of the FIPS 46 tables, derived at compile time from tables.h.
//
// Conventions of the packed engine:
// - a block is a 64-bit word loaded big-endian, so FIPS bit k is bit 64 - k of the word;
// - a half is a 32-bit word, FIPS bit k at bit 32 - k;
// - inside the rounds both halves are kept expanded by E (see ExpandHalf), so that each six-bit
//   group of E(R) xor K is one masked field of a word, and the round's output comes out expanded.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "des/engine/tables.h"

namespace Des::detail {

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

// The expanded form of a half: E(R), 48 bits, in a 64-bit word of eight slots. Slot k (0..7)
// holds the group of S-box 8 - k: its six bits, first bit highest, at bits 8k + 3 .. 8k + 8, and a
// two-bit tag at 8k + 9 .. 8k + 10 (bit positions modulo 64: slot 7 wraps round to bits 0..2). So
//   rotr(x, 8k) & 0x7F8 = tag << 9 | group << 3,
// a byte offset into a block of four tables of 64 entries of 8 bytes, without a scaled index.
// The tags are constants that ride along in the halves: XOR leaves them alone as long as exactly
// one of two values XORed carries them, and the keys and table entries carry none.
inline constexpr std::uint64_t kSlotField = 0x7F8;

constexpr unsigned SlotShift(unsigned slot) noexcept { return 8 * slot; }

// Slot k's table is number k % 4 of the block of slots 0..3 or of slots 4..7.
constexpr std::uint64_t MakeSlotTags() noexcept {
    std::uint64_t tags = 0;
    for (unsigned k = 0; k < 8; ++k) tags |= std::rotl(static_cast<std::uint64_t>(k % 4), static_cast<int>(8 * k + 9));
    return tags;
}
inline constexpr std::uint64_t kSlotTags = MakeSlotTags();

// E by its table: group s of E(R) into slot 8 - s.
constexpr std::uint64_t ExpandHalfByTable(std::uint32_t r) noexcept {
    const std::uint64_t e = Select(r, 32, E);
    std::uint64_t x = 0;
    for (unsigned s = 1; s <= 8; ++s)
        x |= std::rotl((e >> (48 - 6 * s)) & 63, static_cast<int>(8 * (8 - s) + 3));
    return x;
}

// E by shifts, in two steps. First the nibble of R that S-box 8 - m reads whole (bits
// 4m .. 4m + 3) goes to bits 8m + 4 .. 8m + 7; then each group takes its first bit from the last
// bit of the nibble one slot up and its last bit from the first bit of the nibble one slot down.
constexpr std::uint64_t SpreadNibbles(std::uint32_t r) noexcept {
    std::uint64_t w = r;
    w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
    w = (w | (w << 8)) & 0x00FF00FF00FF00FFull;
    return ((w | (w << 4)) & 0x0F0F0F0F0F0F0F0Full) << 4;
}
constexpr std::uint64_t CompleteExpansion(std::uint64_t w) noexcept {
    return w | (std::rotr(w, 4) & 0x0101010101010101ull) | (std::rotl(w, 4) & 0x0808080808080808ull);
}
// Untagged.
constexpr std::uint64_t ExpandHalf(std::uint32_t r) noexcept { return CompleteExpansion(SpreadNibbles(r)); }

// The inverse: R from the nibbles of an expanded half (tags and the shared bits are ignored).
constexpr std::uint32_t CompressHalf(std::uint64_t x) noexcept {
    std::uint64_t w = (x >> 4) & 0x0F0F0F0F0F0F0F0Full;
    w = (w | (w >> 4)) & 0x00FF00FF00FF00FFull;
    w = (w | (w >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(w | (w >> 16));
}

constexpr bool ExpansionMatchesTable() {
    for (unsigned k = 0; k < 32; ++k) {
        const std::uint32_t unit = 1u << k;
        if (ExpandHalf(unit) != ExpandHalfByTable(unit)) return false;
        if (CompressHalf(ExpandHalf(unit) | kSlotTags) != unit) return false;
    }
    for (unsigned k = 0; k < 8; ++k)  // each slot's field is its group and its tag, nothing else
        if ((std::rotr(kSlotTags, static_cast<int>(SlotShift(k))) & kSlotField) != (k % 4) << 9 ||
            (std::rotr(ExpandHalfByTable(~0u), static_cast<int>(SlotShift(k))) & kSlotField) != 63u << 3)
            return false;
    return (ExpandHalfByTable(~0u) & kSlotTags) == 0;
}
static_assert(ExpansionMatchesTable(), "the expanded form disagrees with E");

// A 48-bit subkey in the expanded form: group s into slot 8 - s, as ExpandHalfByTable places
// the groups of E(R), so that XOR with an expanded half gives the S-box inputs. Untagged.
constexpr std::uint64_t ExpandedKeyWordByGroups(std::uint64_t subkey) noexcept {
    std::uint64_t x = 0;
    for (unsigned s = 1; s <= 8; ++s)
        x |= std::rotl((subkey >> (48 - 6 * s)) & 63, static_cast<int>(8 * (8 - s) + 3));
    return x;
}

// The same by shifts and masks: the groups spread to one byte each (group 8 in the lowest byte),
// then moved up three places into their slots.
constexpr std::uint64_t ExpandedKeyWord(std::uint64_t subkey) noexcept {
    std::uint64_t t = ((subkey & 0xFFFFFF000000ull) << 8) | (subkey & 0xFFFFFFull);
    t = ((t & 0x00FFF00000FFF000ull) << 4) | (t & 0x00000FFF00000FFFull);
    t = ((t & 0x0FC00FC00FC00FC0ull) << 2) | (t & 0x003F003F003F003Full);
    return std::rotl(t, 3);
}

constexpr bool ExpandedKeyWordsAgree() {
    for (unsigned k = 0; k < 48; ++k)
        if (ExpandedKeyWord(1ull << k) != ExpandedKeyWordByGroups(1ull << k)) return false;
    return true;
}
static_assert(ExpandedKeyWordsAgree(), "ExpandedKeyWord disagrees with the slot layout");

// The round tables: entry 64k + g is P of S-box 8 - k on the six-bit input g (its first bit
// highest), in the expanded form, untagged. Slot k's field selects its entry from the block of
// slots 0..3 (entries 0..255) or of slots 4..7 (entries 256..511). 4 KiB.
using ExpandedSPTable = std::array<std::uint64_t, 8 * 64>;

constexpr ExpandedSPTable MakeExpandedSPTable() {
    ExpandedSPTable t{};
    for (unsigned k = 0; k < 8; ++k) {
        const unsigned s = 7 - k;  // S-box s + 1
        for (unsigned g = 0; g < 64; ++g) {
            const unsigned row = ((g >> 4) & 2u) | (g & 1u);
            const unsigned column = (g >> 1) & 15u;
            const unsigned value = SBOX[64 * s + 16 * row + column];
            const std::uint32_t sbox_out = static_cast<std::uint32_t>(value) << (28 - 4 * s);
            t[64 * k + g] = ExpandHalfByTable(static_cast<std::uint32_t>(Select(sbox_out, 32, P)));
        }
    }
    return t;
}
alignas(64) inline constexpr ExpandedSPTable kExpandedSP = MakeExpandedSPTable();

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
