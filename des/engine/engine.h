// SPDX-License-Identifier: MIT
// The packed DES engine: a key schedule from 8 bytes, the initial and final permutations, and the
// sixteen rounds. It knows nothing of modes; decryption is the same rounds with the subkeys reversed.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "des/engine/engine_tables.h"

namespace Des::detail {

// Round keys in the expanded form (ExpandedKeyWord): encrypt[n] for round n + 1, decrypt the same
// in reverse order. `sliced` is the bitsliced engine's form of the same subkeys: for round n
// (from 0) and subkey bit j (from 0), sliced[48n + j] is 0 or all ones. It is built from `encrypt`
// on the first bitsliced run after a key load (`sliced_ready`), so that loading a key does not
// pay for it.
struct KeySchedule {
    std::array<std::uint64_t, 16> encrypt;
    std::array<std::uint64_t, 16> decrypt;
    std::array<std::uint64_t, 16 * 48> sliced;
    bool sliced_ready;
};

inline std::uint64_t LoadBE64(const std::uint8_t* p) noexcept {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}

inline void StoreBE64(std::uint8_t* p, std::uint64_t x) noexcept {
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(p, &x, 8);
}

// 8x8 bit-matrix transpose, rows as bytes (row 0 the most significant byte).
constexpr std::uint64_t Transpose8x8(std::uint64_t x) noexcept {
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Bytes 0, 2, 4, 6 (from the least significant) gathered into a 32-bit word, and the inverse.
constexpr std::uint32_t GatherEvenBytes(std::uint64_t x) noexcept {
    x &= 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(x | (x >> 16));
}
constexpr std::uint64_t SpreadToEvenBytes(std::uint32_t h) noexcept {
    std::uint64_t x = h;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// IP reads the block as an 8x8 bit matrix: it reverses the rows, transposes, and takes the odd
// rows of the result as L and the even rows as R.
constexpr std::uint64_t InitialPermutation(std::uint64_t block) noexcept {
    const std::uint64_t y = Transpose8x8(__builtin_bswap64(block));
    return (static_cast<std::uint64_t>(GatherEvenBytes(y)) << 32) | GatherEvenBytes(y >> 8);
}

constexpr std::uint64_t FinalPermutation(std::uint64_t pre_output) noexcept {
    const std::uint64_t y = SpreadToEvenBytes(static_cast<std::uint32_t>(pre_output >> 32)) |
                            (SpreadToEvenBytes(static_cast<std::uint32_t>(pre_output)) << 8);
    return __builtin_bswap64(Transpose8x8(y));
}

// The fast permutations must agree with the FIPS tables on every bit; being linear, agreeing on
// each single-bit input is enough.
constexpr bool PermutationsMatchTables() {
    for (unsigned k = 0; k < 64; ++k) {
        const std::uint64_t unit = 1ull << k;
        if (InitialPermutation(unit) != Select(unit, 64, IP)) return false;
        if (FinalPermutation(unit) != Select(unit, 64, IP_INV)) return false;
    }
    return true;
}
static_assert(PermutationsMatchTables(), "fast IP / IP^-1 disagree with the FIPS 46 tables");

// Hides a value from the optimiser's algebra, so that it keeps the shape of an expression:
// without it, GCC and clang re-associate the XOR tree below into one serial chain of eight.
template <class T>
inline T Opaque(T x) noexcept {
#if defined(__GNUC__)
    asm("" : "+r"(x));
#endif
    return x;
}

// A block in the round domain: both halves expanded and tagged.
struct ExpandedBlock {
    std::uint64_t l, r;
};

constexpr ExpandedBlock operator^(ExpandedBlock a, ExpandedBlock b) noexcept { return {a.l ^ b.l, a.r ^ b.r}; }
constexpr ExpandedBlock Tagged(ExpandedBlock b) noexcept { return {b.l | kSlotTags, b.r | kSlotTags}; }

// An IP-domain block L R into the round domain: tagged, or untagged to XOR into a tagged one.
constexpr ExpandedBlock ExpandBlock(std::uint64_t lr, std::uint64_t tags = kSlotTags) noexcept {
    return {ExpandHalf(static_cast<std::uint32_t>(lr >> 32)) | tags, ExpandHalf(static_cast<std::uint32_t>(lr)) | tags};
}
constexpr std::uint64_t CompressBlock(ExpandedBlock b) noexcept {
    return (static_cast<std::uint64_t>(CompressHalf(b.l)) << 32) | CompressHalf(b.r);
}

// IP and E in one, from a block as loaded: the transpose of IP leaves L in the even bytes of y
// and R in the odd ones, and their nibbles go from there straight to their slots. Untagged.
constexpr ExpandedBlock InitialPermutationExpanded(std::uint64_t block) noexcept {
    const std::uint64_t y = Transpose8x8(__builtin_bswap64(block));
    const std::uint64_t l = ((y & 0x000F000F000F000Full) << 4) | ((y & 0x00F000F000F000F0ull) << 8);
    const std::uint64_t r = ((y & 0x0F000F000F000F00ull) >> 4) | (y & 0xF000F000F000F000ull);
    return {CompleteExpansion(l), CompleteExpansion(r)};
}

// The inverse of the compression and IP^-1 in one, on the pre-output block R16 L16, to a block
// to store: the nibbles of each half go straight to the bytes the transpose takes them from.
constexpr std::uint64_t FinalPermutationExpanded(ExpandedBlock b) noexcept {
    const std::uint64_t hi = ((b.l >> 4) & 0x000F000F000F000Full) | ((b.l >> 8) & 0x00F000F000F000F0ull);
    const std::uint64_t lo = ((b.r << 4) & 0x0F000F000F000F00ull) | (b.r & 0xF000F000F000F000ull);
    return __builtin_bswap64(Transpose8x8(hi | lo));
}

// Both are linear, so agreeing with the permutations on every single bit is enough.
constexpr bool ExpandedPermutationsAgree() {
    for (unsigned k = 0; k < 64; ++k) {
        const std::uint64_t unit = 1ull << k;
        const ExpandedBlock e = InitialPermutationExpanded(unit), expected = ExpandBlock(InitialPermutation(unit), 0);
        if (e.l != expected.l || e.r != expected.r) return false;
        for (const ExpandedBlock b : {ExpandedBlock{unit, 0}, ExpandedBlock{0, unit}})
            if (FinalPermutationExpanded(b) != FinalPermutation(CompressBlock(b))) return false;
    }
    return true;
}
static_assert(ExpandedPermutationsAgree(), "the expanded IP / IP^-1 disagree with the permutations");

// The two blocks of round tables (slots 0..3 and 4..7) as two base addresses, each in its own
// register: a lookup is then one load from base + field, the quickest address form. Hidden from
// the optimiser, which would otherwise address the second as the first plus 2048.
struct RoundTables {
    const std::uint8_t* low;
    const std::uint8_t* high;
};

inline RoundTables LoadRoundTables() noexcept {
    const auto* base = reinterpret_cast<const std::uint8_t*>(kExpandedSP.data());
    return {Opaque(base), Opaque(base + 8 * 256)};
}

template <unsigned Slot>
inline std::uint64_t Lookup(const RoundTables& t, std::uint64_t x) noexcept {
    const std::uint64_t field = std::rotr(x, static_cast<int>(SlotShift(Slot))) & kSlotField;
    std::uint64_t v;
    std::memcpy(&v, (Slot < 4 ? t.low : t.high) + field, 8);
    return v;
}

// `early` ^ f(R, K) in the expanded form, from x = R ^ K (expanded and tagged): the eight lookups
// and `early` combined as a tree shaped to the order in which the loads can complete. Slot 0
// needs no rotation, so its lookup comes first and `early` joins it; the core issues only a few
// rotations and loads a cycle, so the later slots join nearer the root. This is the critical
// path of the serial modes.
inline std::uint64_t RoundFunction(std::uint64_t x, std::uint64_t early, const RoundTables& t) noexcept {
    const std::uint64_t e0 = Opaque(early ^ Lookup<0>(t, x));
    const std::uint64_t s = Opaque(e0 ^ Lookup<1>(t, x));
    const std::uint64_t q2 = Opaque(Lookup<2>(t, x) ^ Lookup<3>(t, x));
    const std::uint64_t r = Opaque(Lookup<4>(t, x) ^ Lookup<5>(t, x));
    const std::uint64_t q1 = Opaque(Lookup<6>(t, x) ^ s);
    const std::uint64_t p = Opaque(Lookup<7>(t, x) ^ r);
    return p ^ Opaque(q1 ^ q2);
}

// The sixteen rounds in the round domain; returns the pre-output block R16 L16. The chain runs
// through x = R ^ K of each round: the next round's key is XORed into L beside the lookups,
// not after them, so that no XOR stands between one round's tree and the next round's fields.
inline ExpandedBlock Rounds(ExpandedBlock in, const std::array<std::uint64_t, 16>& k, const RoundTables& t) noexcept {
    std::uint64_t l = in.l, x = in.r ^ k[0];
#pragma GCC unroll 16
    for (unsigned n = 0; n < 16; ++n) {
        const std::uint64_t early = Opaque(n < 15 ? l ^ k[n + 1] : l);
        l = x ^ k[n];
        x = RoundFunction(x, early, t);
    }
    return {x, l};
}

// The sixteen rounds on two independent blocks at once, so that the two chains of lookups
// overlap in the pipeline.
inline void Rounds2(ExpandedBlock& b0, ExpandedBlock& b1, const std::array<std::uint64_t, 16>& k,
                    const RoundTables& t) noexcept {
    std::uint64_t l0 = b0.l, x0 = b0.r ^ k[0], l1 = b1.l, x1 = b1.r ^ k[0];
#pragma GCC unroll 16
    for (unsigned n = 0; n < 16; ++n) {
        const std::uint64_t next = n < 15 ? k[n + 1] : 0;
        const std::uint64_t early0 = l0 ^ next, early1 = l1 ^ next;
        l0 = x0 ^ k[n];
        l1 = x1 ^ k[n];
        x0 = RoundFunction(x0, early0, t);
        x1 = RoundFunction(x1, early1, t);
    }
    b0 = {x0, l0};
    b1 = {x1, l1};
}

// The sixteen rounds on an IP-domain block L R; returns the pre-output block R16 L16.
inline std::uint64_t RoundsPacked(std::uint64_t lr, const std::array<std::uint64_t, 16>& k) noexcept {
    return CompressBlock(Rounds(ExpandBlock(lr), k, LoadRoundTables()));
}

// PC-1 reads the key as an 8x8 bit matrix, a byte a row: C is columns 1, 2, 3 and the top half of
// 4, each from the last row up; D columns 7, 6, 5 and the bottom half of 4. After the transpose of
// IP, byte 7 - c of t is column c + 1 from the last row up: C is the top 28 bits of t as they
// stand, D the bytes of columns 7, 6, 5 in reverse order, then the low nibble of column 4.
constexpr std::uint64_t PermutedChoice1Word(std::uint64_t key) noexcept {
    const std::uint64_t t = Transpose8x8(__builtin_bswap64(key));
    const std::uint64_t d = (static_cast<std::uint64_t>(__builtin_bswap32(static_cast<std::uint32_t>(t)) & 0xFFFFFFu) << 4) |
                            ((t >> 32) & 0xF);
    return ((t >> 36) << 28) | d;
}

// Linear, so agreeing with the table on every single bit is enough.
constexpr bool PermutedChoice1MatchesTable() {
    for (unsigned k = 0; k < 64; ++k)
        if (PermutedChoice1Word(1ull << k) != ApplyShiftGroups<kPC1Groups>(1ull << k)) return false;
    return true;
}
static_assert(PermutedChoice1MatchesTable(), "the transposed PC-1 disagrees with the FIPS 46 table");

// The 28-bit halves C and D of PC-1 for an 8-byte key, as one 56-bit word (C on top).
inline std::uint64_t PermutedChoice1(const std::uint8_t* key) noexcept { return PermutedChoice1Word(LoadBE64(key)); }

// Rotates C and D (each 28 bits) of a C D word left by `n`.
constexpr std::uint64_t RotateHalves(std::uint64_t cd, unsigned n) noexcept {
    constexpr std::uint64_t mask28 = (1ull << 28) - 1;
    std::uint64_t c = cd >> 28, d = cd & mask28;
    c = ((c << n) | (c >> (28 - n))) & mask28;
    d = ((d << n) | (d >> (28 - n))) & mask28;
    return (c << 28) | d;
}

// Fills ks.sliced from ks.encrypt (see KeySchedule and ExpandedKeyWord).
inline void BuildSlicedKeys(KeySchedule& ks) noexcept {
    for (unsigned n = 0; n < 16; ++n) {
        for (unsigned s = 1; s <= 8; ++s) {
            const std::uint64_t group = std::rotr(ks.encrypt[n], static_cast<int>(8 * (8 - s) + 3)) & 63;
            for (unsigned j = 0; j < 6; ++j)
                ks.sliced[48 * n + 6 * (s - 1) + j] = 0 - ((group >> (5 - j)) & 1);
        }
    }
    ks.sliced_ready = true;
}

}  // namespace Des::detail
