// SPDX-License-Identifier: MIT
// The component's work areas of a key schedule, C, D and K1..K16 one byte a bit, by 16-byte
// shuffles of the key bytes (SSSE3 on x86-64, a table lookup on NEON): each entry is one bit of
// one key byte at a place fixed by its position (the gathers of key_schedule.h), so a shuffle
// whose control is that table and a mask give 16 entries at once. The key is only ever data in
// a register, never an index or an address, so the time does not depend on it.
#include <cstddef>

#include "des/engine/key_schedule.h"

#ifdef DES_KEY_BITS_SHUFFLE
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#else
#include <arm_neon.h>
#endif

namespace Des::detail {

namespace {

alignas(64) constexpr KeyGathers kBitGathers = MakeKeyGathers();

#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
#endif

#if defined(__x86_64__) || defined(__i386__)
using Bytes = __m128i;
inline Bytes LoadKey(const std::uint8_t* key) noexcept { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(key)); }
// Entries `from` .. `from` + 15 of a gather, each 0 or 1, to `out`.
inline void StoreBits(Bytes key, const KeyGather& g, unsigned from, std::uint8_t* out) noexcept {
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(g.index.data() + from));
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(g.mask.data() + from));
    const __m128i bits = _mm_and_si128(_mm_shuffle_epi8(key, index), mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_min_epu8(bits, _mm_set1_epi8(1)));
}
#else
using Bytes = uint8x16_t;
inline Bytes LoadKey(const std::uint8_t* key) noexcept { return vcombine_u8(vld1_u8(key), vdup_n_u8(0)); }
inline uint8x16_t Bits(Bytes key, uint8x16_t index, uint8x16_t mask) noexcept {
    return vminq_u8(vandq_u8(vqtbl1q_u8(key, index), mask), vdupq_n_u8(1));
}
inline void StoreBits(Bytes key, const KeyGather& g, unsigned from, std::uint8_t* out) noexcept {
    vst1q_u8(out, Bits(key, vld1q_u8(g.index.data() + from), vld1q_u8(g.mask.data() + from)));
}
#endif

// All 32 entries of a gather to `out`. On NEON one load takes the gather's four control registers
// (its index and mask arrays lie end to end) and one store two registers of entries.
inline void StoreAllBits(Bytes key, const KeyGather& g, std::uint8_t* out) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    StoreBits(key, g, 0, out);
    StoreBits(key, g, 16, out + 16);
#else
    static_assert(offsetof(KeyGather, mask) == 32 && sizeof(KeyGather) == 64);
    const uint8x16x4_t c = vld1q_u8_x4(g.index.data());
    vst1q_u8_x2(out, uint8x16x2_t{{Bits(key, c.val[0], c.val[2]), Bits(key, c.val[1], c.val[3])}});
#endif
}

}  // namespace

void KeyBitsShuffle(const std::uint8_t* key_bytes, std::array<std::array<std::uint8_t, 48>, 16>& subkeys,
                    std::array<std::uint8_t, 28>& c, std::array<std::uint8_t, 28>& d) noexcept {
    // Straight from memory into a register: no copy of the key on the stack.
    const Bytes key = LoadKey(key_bytes);
    // One base register for all the controls: GCC would otherwise form the address afresh for each.
    const KeyGathers* g = &kBitGathers;
    asm("" : "+r"(g));
    std::uint8_t* out = subkeys.data()->data();
    static_assert(sizeof subkeys == 48 * 16);
#pragma GCC unroll 24
    for (unsigned v = 0; v < 24; ++v) StoreAllBits(key, g->subkeys[v], out + 32 * v);
    // Entries 0..15 of C (D) in the gather's low 16, 12..27 in its high 16: two overlapping stores.
    StoreBits(key, g->c, 0, c.data());
    StoreBits(key, g->c, 16, c.data() + 12);
    StoreBits(key, g->d, 0, d.data());
    StoreBits(key, g->d, 16, d.data() + 12);
}

#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

}  // namespace Des::detail

#endif
