// The packed DES engine: a key schedule from 8 bytes, the initial and final permutations, and the
// sixteen rounds. It knows nothing of modes; decryption is the same rounds with the subkeys reversed.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "des/engine_tables.h"

namespace Des::detail {

// Round keys in the rotated domain: for round n, words[2n] is XORed with R and words[2n+1] with R
// rotated right by 4; each byte holds one six-bit group of the subkey (see KeyWords).
// `sliced` is the bitsliced engine's form of the same subkeys: for round n (from 0) and subkey
// bit j (from 0), sliced[48n + j] is 0 or all ones. It is built from `encrypt` on the first
// bitsliced run after a key load (`sliced_ready`), so that loading a key does not pay for it.
struct KeySchedule {
    std::array<std::uint32_t, 32> encrypt;
    std::array<std::uint32_t, 32> decrypt;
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
inline std::uint32_t Opaque(std::uint32_t x) noexcept {
#if defined(__GNUC__)
    asm("" : "+r"(x));
#endif
    return x;
}

// L ^ f(R, K) in the rotated domain, the eight lookups and L combined as a balanced tree. The
// lookups through R ^ K0 come one step before those through R rotated (one more operation), so
// L joins their side of the tree: three XORs after the last load instead of eight in a chain.
// This is the critical path of the serial modes.
inline std::uint32_t RoundStep(std::uint32_t l, std::uint32_t r, std::uint32_t k0, std::uint32_t k1) noexcept {
    const std::uint32_t u = r ^ k0;
    const std::uint32_t t = Rotr32(r, 4) ^ k1;
    const std::uint32_t a = Opaque(kSP[7][u & 0xFF] ^ kSP[5][(u >> 8) & 0xFF]);
    const std::uint32_t b = Opaque(kSP[3][(u >> 16) & 0xFF] ^ kSP[1][u >> 24]);
    const std::uint32_t c = Opaque(kSP[6][t & 0xFF] ^ kSP[4][(t >> 8) & 0xFF]);
    const std::uint32_t d = Opaque(kSP[2][(t >> 16) & 0xFF] ^ kSP[0][t >> 24]);
    return Opaque(Opaque(l ^ a) ^ b) ^ Opaque(c ^ d);
}

// The sixteen rounds on an IP-domain block L R; returns the pre-output block R16 L16.
inline std::uint64_t Rounds(std::uint64_t lr, const std::array<std::uint32_t, 32>& k) noexcept {
    std::uint32_t l = Rotl32(static_cast<std::uint32_t>(lr >> 32), 1);
    std::uint32_t r = Rotl32(static_cast<std::uint32_t>(lr), 1);
    for (unsigned n = 0; n < 32; n += 4) {
        l = RoundStep(l, r, k[n], k[n + 1]);
        r = RoundStep(r, l, k[n + 2], k[n + 3]);
    }
    return (static_cast<std::uint64_t>(Rotr32(r, 1)) << 32) | Rotr32(l, 1);
}

// The sixteen rounds on two independent IP-domain blocks at once, so that the two chains of
// lookups overlap in the pipeline.
inline void Rounds2(std::uint64_t& lr0, std::uint64_t& lr1, const std::array<std::uint32_t, 32>& k) noexcept {
    std::uint32_t l0 = Rotl32(static_cast<std::uint32_t>(lr0 >> 32), 1), r0 = Rotl32(static_cast<std::uint32_t>(lr0), 1);
    std::uint32_t l1 = Rotl32(static_cast<std::uint32_t>(lr1 >> 32), 1), r1 = Rotl32(static_cast<std::uint32_t>(lr1), 1);
    for (unsigned n = 0; n < 32; n += 4) {
        l0 = RoundStep(l0, r0, k[n], k[n + 1]);
        l1 = RoundStep(l1, r1, k[n], k[n + 1]);
        r0 = RoundStep(r0, l0, k[n + 2], k[n + 3]);
        r1 = RoundStep(r1, l1, k[n + 2], k[n + 3]);
    }
    lr0 = (static_cast<std::uint64_t>(Rotr32(r0, 1)) << 32) | Rotr32(l0, 1);
    lr1 = (static_cast<std::uint64_t>(Rotr32(r1, 1)) << 32) | Rotr32(l1, 1);
}

inline std::uint64_t EncryptWord(std::uint64_t block, const KeySchedule& ks) noexcept {
    return FinalPermutation(Rounds(InitialPermutation(block), ks.encrypt));
}
inline std::uint64_t DecryptWord(std::uint64_t block, const KeySchedule& ks) noexcept {
    return FinalPermutation(Rounds(InitialPermutation(block), ks.decrypt));
}

// The 28-bit halves C and D of PC-1 for an 8-byte key, as one 56-bit word (C on top).
inline std::uint64_t PermutedChoice1(const std::uint8_t* key) noexcept { return ApplyShiftGroups<kPC1Groups>(LoadBE64(key)); }

// Rotates C and D (each 28 bits) of a C D word left by `n`.
constexpr std::uint64_t RotateHalves(std::uint64_t cd, unsigned n) noexcept {
    constexpr std::uint64_t mask28 = (1ull << 28) - 1;
    std::uint64_t c = cd >> 28, d = cd & mask28;
    c = ((c << n) | (c >> (28 - n))) & mask28;
    d = ((d << n) | (d >> (28 - n))) & mask28;
    return (c << 28) | d;
}

// The same by shifts and masks: the eight groups spread to one byte each (group 8 in the lowest
// byte), then the even bytes make word 0 and the odd bytes word 1. Checked against KeyWords below.
constexpr std::array<std::uint32_t, 2> KeyWordsFast(std::uint64_t subkey) noexcept {
    std::uint64_t t = ((subkey & 0xFFFFFF000000ull) << 8) | (subkey & 0xFFFFFFull);
    t = ((t & 0x00FFF00000FFF000ull) << 4) | (t & 0x00000FFF00000FFFull);
    t = ((t & 0x0FC00FC00FC00FC0ull) << 2) | (t & 0x003F003F003F003Full);
    return {GatherEvenBytes(t), GatherEvenBytes(t >> 8)};
}

// A 48-bit subkey as the two round words: group s (1..8, six bits each, group 1 on top) goes to
// byte (8 - s) / 2 of word 0 for even s and of word 1 for odd s.
constexpr std::array<std::uint32_t, 2> KeyWords(std::uint64_t subkey) noexcept {
    std::array<std::uint32_t, 2> w{};
    for (unsigned s = 1; s <= 8; ++s) {
        const auto group = static_cast<std::uint32_t>((subkey >> (48 - 6 * s)) & 63);
        w[(s & 1) ? 1 : 0] |= group << (8 * ((8 - s) / 2));
    }
    return w;
}

constexpr bool KeyWordsAgree() {
    for (unsigned k = 0; k < 48; ++k)
        if (KeyWordsFast(1ull << k) != KeyWords(1ull << k)) return false;
    return true;
}
static_assert(KeyWordsAgree(), "KeyWordsFast disagrees with KeyWords");

// Fills ks.sliced from ks.encrypt (see KeySchedule and KeyWords).
inline void BuildSlicedKeys(KeySchedule& ks) noexcept {
    for (unsigned n = 0; n < 16; ++n) {
        for (unsigned s = 1; s <= 8; ++s) {
            const std::uint32_t word = ks.encrypt[2 * n + ((s & 1) ? 1 : 0)];
            const std::uint32_t group = (word >> (8 * ((8 - s) / 2))) & 63;
            for (unsigned j = 0; j < 6; ++j)
                ks.sliced[48 * n + 6 * (s - 1) + j] = 0 - static_cast<std::uint64_t>((group >> (5 - j)) & 1);
        }
    }
    ks.sliced_ready = true;
}

}  // namespace Des::detail
