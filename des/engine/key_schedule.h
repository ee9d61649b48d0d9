// SPDX-License-Identifier: MIT
// The key schedule as fixed gathers of key bits. Every byte-per-bit entry of C, D and K1..K16, and
// every bit of the packed round words, is one bit of the 8 key bytes, at a place that depends on
// nothing but its position; the tables here say which, derived at compile time from PC-1, PC-2
// and the shift counts. A SIMD build of the schedule reads them as shuffle controls.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "des/engine/engine.h"

namespace Des::detail {

// Key bit (0..63, FIPS bit b + 1) that FIPS bit p + 1 of C D (p from 0 to 55) holds.
constexpr unsigned KeyBitOfCD(unsigned p) noexcept { return PC1[p] - 1u; }

// Key bit that bit k (from 0) of subkey K(n + 1) holds: PC-2 on C D rotated by the shifts of
// rounds 1..n + 1.
constexpr unsigned KeyBitOfSubkey(unsigned n, unsigned k) noexcept {
    unsigned rotation = 0;
    for (unsigned i = 0; i <= n; ++i) rotation += SHIFTS[i];
    const unsigned t = PC2[k] - 1u;
    return KeyBitOfCD(t < 28 ? (t + rotation) % 28 : 28 + (t - 28 + rotation) % 28);
}

// Where bit j (from the least significant, 0..63) of any round's key word comes from (see
// ExpandedKeyWord): the bit of that round's subkey, or 48 for the tag bits, which stay clear.
constexpr unsigned SubkeyBitOfWord(unsigned j) noexcept {
    const unsigned place = (j + 61) % 64;  // j - 3: from the bottom of slot 0
    const unsigned slot = place / 8, bit = place % 8;
    if (bit >= 6) return 48;
    const unsigned group = 8 - slot;  // 1..8
    return 6 * (group - 1) + 5 - bit;
}

// One gather of 32 key bits: entry i is the bit that `mask[i]` selects in key byte `index[i]`,
// or nothing where the mask is 0.
struct KeyGather {
    alignas(32) std::array<std::uint8_t, 32> index;
    alignas(32) std::array<std::uint8_t, 32> mask;
};

constexpr void SetGatherEntry(KeyGather& g, unsigned i, unsigned key_bit) noexcept {
    g.index[i] = static_cast<std::uint8_t>(key_bit / 8);
    g.mask[i] = static_cast<std::uint8_t>(0x80u >> (key_bit % 8));
}

// The whole schedule as gathers:
// - subkeys[v]: entries 32v .. 32v + 31 of K1..K16 laid end to end (48 per subkey);
// - c, d: entries 0..15 of C (D) in the low 16 and entries 12..27 in the high 16, so that two
//   overlapping 16-byte stores write all 28;
// - words[2n + w]: bits 32w .. 32w + 31 of the key word of round n + 1, entry j bit 32w + j.
struct KeyGathers {
    std::array<KeyGather, 24> subkeys;
    KeyGather c, d;
    std::array<KeyGather, 32> words;
};

constexpr KeyGathers MakeKeyGathers() noexcept {
    KeyGathers g{};
    for (unsigned f = 0; f < 16 * 48; ++f) SetGatherEntry(g.subkeys[f / 32], f % 32, KeyBitOfSubkey(f / 48, f % 48));
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned entry = i < 16 ? i : i - 4;
        SetGatherEntry(g.c, i, KeyBitOfCD(entry));
        SetGatherEntry(g.d, i, KeyBitOfCD(28 + entry));
    }
    for (unsigned n = 0; n < 16; ++n) {
        for (unsigned w = 0; w < 2; ++w) {
            for (unsigned j = 0; j < 32; ++j) {
                const unsigned k = SubkeyBitOfWord(32 * w + j);
                if (k < 48) SetGatherEntry(g.words[2 * n + w], j, KeyBitOfSubkey(n, k));
            }
        }
    }
    return g;
}

// The key bit a gather entry takes, or 64 for none.
constexpr unsigned GatheredKeyBit(const KeyGather& g, unsigned i) noexcept {
    return g.mask[i] == 0 ? 64u : g.index[i] * 8u + static_cast<unsigned>(std::countl_zero(g.mask[i]));
}

// The gathers must agree with the shift-group schedule. Both are selections of key bits, so it
// is enough to run the schedule on seven keys: key j < 6 holds key bit b where bit j of b is 1,
// which spells out which key bit each output takes, and key 6 (all ones) shows that each takes one.
constexpr bool KeyGathersMatchTables(const KeyGathers& g) {
    for (unsigned j = 0; j < 7; ++j) {
        std::uint64_t key = 0;
        for (unsigned b = 0; b < 64; ++b)
            if (j == 6 || ((b >> j) & 1)) key |= 1ull << (63 - b);
        const auto expected = [j](const KeyGather& gather, unsigned i) {
            const unsigned b = GatheredKeyBit(gather, i);
            return b < 64 && (j == 6 || ((b >> j) & 1)) ? 1u : 0u;
        };
        std::uint64_t cd = ApplyShiftGroups<kPC1Groups>(key);
        for (unsigned i = 0; i < 28; ++i) {
            const unsigned at = i < 16 ? i : i + 4;
            if (((cd >> (55 - i)) & 1) != expected(g.c, at) || ((cd >> (27 - i)) & 1) != expected(g.d, at)) return false;
        }
        for (unsigned n = 0; n < 16; ++n) {
            cd = RotateHalves(cd, SHIFTS[n]);
            const std::uint64_t subkey = ApplyShiftGroups<kPC2Groups>(cd);
            for (unsigned k = 0; k < 48; ++k)
                if (((subkey >> (47 - k)) & 1) != expected(g.subkeys[(48 * n + k) / 32], (48 * n + k) % 32)) return false;
            const std::uint64_t word = ExpandedKeyWordByGroups(subkey);
            for (unsigned i = 0; i < 64; ++i)
                if (((word >> i) & 1) != expected(g.words[2 * n + i / 32], i % 32)) return false;
        }
    }
    return true;
}

// The sixteen 48-bit subkeys of the C D word `cd` (PermutedChoice1): store(n, subkey) for n = 0..15,
// subkey K(n + 1) with its bit 1 at bit 47. Two rounds at a time, round n in the high lane and
// n + 1 in the low one (see kPC2CPairGroups): shifts and masks only, so that the time does not
// depend on the key. Unrolled, so that every shift count and store offset is a constant.
template <class Store>
inline void ForEachSubkey(std::uint64_t cd, Store&& store) noexcept {
    constexpr std::uint32_t mask28 = (1u << 28) - 1;
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28), d = static_cast<std::uint32_t>(cd) & mask28;
    const auto rotate = [](std::uint32_t half, unsigned n) { return ((half << n) | (half >> (28 - n))) & mask28; };
#pragma GCC unroll 8
    for (unsigned n = 0; n < 16; n += 2) {
        const std::uint32_t c0 = rotate(c, SHIFTS[n]), d0 = rotate(d, SHIFTS[n]);
        c = rotate(c0, SHIFTS[n + 1]);
        d = rotate(d0, SHIFTS[n + 1]);
        const std::uint64_t kc = ApplyShiftGroups<kPC2CPairGroups>((static_cast<std::uint64_t>(c0) << 32) | c);
        const std::uint64_t kd = ApplyShiftGroups<kPC2DPairGroups>((static_cast<std::uint64_t>(d0) << 32) | d);
        constexpr std::uint64_t mask24 = (1u << 24) - 1;
        store(n, ((kc >> 32) << 24) | (kd >> 32));
        store(n + 1, ((kc & mask24) << 24) | (kd & mask24));
    }
}

// The low N bits of `word` (FIPS bit 1 the highest of them) as a byte-per-bit array. Each byte of
// the word is stored straight into its eight entries (a partial last byte stores only those it
// has): a staging copy read back in wider loads would stall on store forwarding.
template <std::size_t N>
inline void UnpackBits(std::array<std::uint8_t, N>& bits, std::uint64_t word) noexcept {
    constexpr std::size_t bytes = (N + 7) / 8;
    word <<= 8 * bytes - N;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<std::uint8_t>(word >> (8 * (bytes - 1 - i)));
        const std::uint64_t unpacked = BitsOfByte(byte);
        std::memcpy(bits.data() + 8 * i, &unpacked, i + 1 < bytes ? 8 : N - 8 * i);
    }
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define DES_KEY_SCHEDULE_PLANES 1
// The same from the C D word `cd` (PermutedChoice1) on 16-byte vectors, every round at once (see
// key_schedule_planes.cpp): the key words of `ks` (not `sliced`), and with `subkeys` K1..K16 bit by
// bit too. Any CPU; where there is no such build, ForEachSubkey does it. Both zero the vector
// registers before they return (on x86-64 and AArch64), those KeyBitsShuffle wrote too.
void KeyWordsPlanes(std::uint64_t cd, KeySchedule& ks) noexcept;
void KeySchedulePlanes(std::uint64_t cd, std::array<std::array<std::uint8_t, 48>, 16>& subkeys, KeySchedule& ks) noexcept;
#endif

#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
#define DES_KEY_BITS_SHUFFLE 1
// C, D and K1..K16 one byte a bit, as the component keeps them, by byte shuffles of the 8 key
// bytes with the gathers above as controls (see key_bits_shuffle.cpp). Only where
// KeyBitsShuffleAvailable(): SSSE3 on x86, always on AArch64.
void KeyBitsShuffle(const std::uint8_t* key, std::array<std::array<std::uint8_t, 48>, 16>& subkeys,
                    std::array<std::uint8_t, 28>& c, std::array<std::uint8_t, 28>& d) noexcept;
inline bool KeyBitsShuffleAvailable() noexcept {
#if defined(__aarch64__)
    return true;
#else
    return __builtin_cpu_supports("ssse3");
#endif
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define DES_KEY_SCHEDULE_AVX2 1
// Builds subkeys, c, d and the key words of `ks` (not `sliced`) from 8 key bytes, with AVX2
// shuffles whose controls are the gathers above: the key is only ever data, so the time and
// the addresses do not depend on it. Only for a CPU with AVX2.
void KeyScheduleAvx2(const std::uint8_t* key, std::array<std::array<std::uint8_t, 48>, 16>& subkeys,
                     std::array<std::uint8_t, 28>& c, std::array<std::uint8_t, 28>& d, KeySchedule& ks) noexcept;
// The key words of `ks` alone (not `sliced`), the same way.
void KeyWordsAvx2(const std::uint8_t* key, KeySchedule& ks) noexcept;
#endif

}  // namespace Des::detail
