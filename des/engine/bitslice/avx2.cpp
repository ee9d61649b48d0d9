// SPDX-License-Identifier: MIT
// The AVX2 bitsliced engine: 256 blocks per batch. Compiled for AVX2 by a target attribute on
// every function of this file, so that the library still runs on any x86-64; it is chosen only
// where the CPU has AVX2.
#include "des/engine/bitslice/engines.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "des/engine/bitslice/sliced_des.h"
#include "des/engine/bitslice/sliced_chains.h"

namespace Des::detail::bitslice {

namespace {

struct Avx2Gates {
    using V = __m256i;
    static V Load(const std::uint8_t* p) noexcept { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(std::uint8_t* p, V v) noexcept { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V Broadcast(std::uint64_t x) noexcept { return _mm256_set1_epi64x(static_cast<long long>(x)); }
    template <unsigned J> static V ShiftLeft(V v) noexcept { return _mm256_slli_epi64(v, J); }
    template <unsigned J> static V ShiftRight(V v) noexcept { return _mm256_srli_epi64(v, J); }
    static V And(V a, V b) noexcept { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) noexcept { return _mm256_or_si256(a, b); }
    static V Xor(V a, V b) noexcept { return _mm256_xor_si256(a, b); }
    static V Not(V a) noexcept { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
    static V AndNot(V a, V b) noexcept { return _mm256_andnot_si256(b, a); }
    static V Xor3(V a, V b, V c) noexcept { return _mm256_xor_si256(_mm256_xor_si256(a, b), c); }
    // The 32-bit stage of the transposes, one shuffle a word instead of three shifts and masks.
    // Into bit slices, x takes the low 32-bit lanes of x and y, y their high ones, each as the even
    // lanes of x then of y in each 128-bit half: the two middle 32-bit lanes of each half change
    // places against the exact stage. Out of bit slices, the interleaves undo that.
    static void SliceHalves(V& x, V& y) noexcept {
        const __m256 a = _mm256_castsi256_ps(x), b = _mm256_castsi256_ps(y);
        x = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        y = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static void UnsliceHalves(V& x, V& y) noexcept {
        const V a = x;
        x = _mm256_unpacklo_epi32(a, y);
        y = _mm256_unpackhi_epi32(a, y);
    }
    // The 16-bit stage: a shift and a 16-bit blend each, instead of two shifts and four masks.
    static void ExchangeWords(V& x, V& y) noexcept {
        const V a = x;
        x = _mm256_blend_epi16(a, _mm256_slli_epi32(y, 16), 0xAA);
        y = _mm256_blend_epi16(_mm256_srli_epi32(a, 16), y, 0xAA);
    }
};

void Crypt(const std::uint8_t* in, std::uint8_t* out, const SlicedKeys& keys, const std::uint8_t* mask) noexcept {
    CryptBatch<Avx2Gates>(in, out, keys, mask);
}

void SliceKeys(const std::uint8_t* keys, std::uint8_t* words) noexcept { SliceLaneKeys<Avx2Gates>(keys, words); }

void CryptLanes(const std::uint8_t* in, std::uint8_t* out, const LaneKeys& keys) noexcept {
    CryptBatchOfLanes<Avx2Gates>(in, out, keys);
}

void SliceChainsOf(const std::uint8_t* blocks, std::uint8_t* state) noexcept { SliceChains<Avx2Gates>(blocks, state); }

void UnsliceChainsOf(const std::uint8_t* state, std::uint8_t* blocks) noexcept { UnsliceChains<Avx2Gates>(state, blocks); }

void ChainStepOf(std::uint8_t* state, const std::uint8_t* in, const SlicedKeys* keys, const LaneKeys* lane_keys) noexcept {
    ChainStep<Avx2Gates>(state, in, keys, lane_keys);
}

}  // namespace

}  // namespace Des::detail::bitslice

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace Des::detail::bitslice {
namespace {
constexpr SlicedEngine kEngine{256, 24, Crypt, SliceKeys, CryptLanes, SliceChainsOf, UnsliceChainsOf, ChainStepOf};
static_assert(kEngine.lanes <= kMaxLanes);
}
const SlicedEngine* Avx2Engine() noexcept { return &kEngine; }
}  // namespace Des::detail::bitslice

#else

namespace Des::detail::bitslice {
const SlicedEngine* Avx2Engine() noexcept { return nullptr; }
}

#endif
