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
};

void Crypt(const std::uint8_t* in, std::uint8_t* out, const SlicedKeys& keys, const std::uint8_t* mask) noexcept {
    CryptBatch<Avx2Gates>(in, out, keys, mask);
}

void SliceKeys(const std::uint8_t* keys, std::uint8_t* words) noexcept { SliceLaneKeys<Avx2Gates>(keys, words); }

void CryptLanes(const std::uint8_t* in, std::uint8_t* out, const LaneKeys& keys) noexcept {
    CryptBatchOfLanes<Avx2Gates>(in, out, keys);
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
constexpr SlicedEngine kEngine{256, 24, Crypt, SliceKeys, CryptLanes};
static_assert(kEngine.lanes <= kMaxLanes);
}
const SlicedEngine* Avx2Engine() noexcept { return &kEngine; }
}  // namespace Des::detail::bitslice

#else

namespace Des::detail::bitslice {
const SlicedEngine* Avx2Engine() noexcept { return nullptr; }
}

#endif
