// SPDX-License-Identifier: MIT
// The key schedule on AVX2 (see key_schedule.h). Compiled for AVX2 by a target attribute on every
// function of this file, so that the library still runs on any x86-64; it runs only where the
// engine path in force is an AVX2 one.
#include "des/engine/key_schedule.h"

#ifdef DES_KEY_SCHEDULE_AVX2
#include <immintrin.h>

namespace Des::detail {

namespace {

alignas(64) constexpr KeyGathers kGathers = MakeKeyGathers();
static_assert(KeyGathersMatchTables(kGathers), "the key gathers disagree with the shift-group schedule");

}  // namespace

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

inline __m256i Load(const std::array<std::uint8_t, 32>& a) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a.data()));
}

// The gathered bits, each masked in place in its byte (0 where clear). `key` holds the 8 key
// bytes in every quarter, so that an in-lane shuffle reaches all of them.
inline __m256i Gather(__m256i key, const KeyGather& g) noexcept {
    return _mm256_and_si256(_mm256_shuffle_epi8(key, Load(g.index)), Load(g.mask));
}

// As entries 0 or 1.
inline __m256i GatherBits(__m256i key, const KeyGather& g) noexcept {
    return _mm256_min_epu8(Gather(key, g), _mm256_set1_epi8(1));
}

// As a 32-bit word, entry j bit j: a set bit saturates into bit 7, which the movemask collects.
inline std::uint32_t GatherWord(__m256i key, const KeyGather& g) noexcept {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_adds_epu8(Gather(key, g), _mm256_set1_epi8(0x7F))));
}

// The key word of round n + 1 from its two halves, for encryption and, reversed, decryption.
inline void KeyWords(__m256i key, KeySchedule& ks) noexcept {
#pragma GCC unroll 16
    for (unsigned n = 0; n < 16; ++n) {
        const std::uint64_t word = GatherWord(key, kGathers.words[2 * n]) |
                                   static_cast<std::uint64_t>(GatherWord(key, kGathers.words[2 * n + 1])) << 32;
        ks.encrypt[n] = ks.decrypt[15 - n] = word;
    }
}

}  // namespace

void KeyScheduleAvx2(const std::uint8_t* key_bytes, std::array<std::array<std::uint8_t, 48>, 16>& subkeys,
                     std::array<std::uint8_t, 28>& c, std::array<std::uint8_t, 28>& d, KeySchedule& ks) noexcept {
    // Straight from memory into a register: no copy of the key on the stack.
    const __m256i key = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(key_bytes)));
    auto* out = reinterpret_cast<__m256i*>(subkeys.data()->data());
    static_assert(sizeof subkeys == 24 * sizeof(__m256i));
#pragma GCC unroll 24
    for (unsigned v = 0; v < 24; ++v) _mm256_storeu_si256(out + v, GatherBits(key, kGathers.subkeys[v]));
    const __m256i cv = GatherBits(key, kGathers.c);
    const __m256i dv = GatherBits(key, kGathers.d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c.data()), _mm256_castsi256_si128(cv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c.data() + 12), _mm256_extracti128_si256(cv, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d.data()), _mm256_castsi256_si128(dv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d.data() + 12), _mm256_extracti128_si256(dv, 1));
    KeyWords(key, ks);
}

void KeyWordsAvx2(const std::uint8_t* key_bytes, KeySchedule& ks) noexcept {
    KeyWords(_mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(key_bytes))), ks);
}

}  // namespace Des::detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
