// SPDX-License-Identifier: MIT
// The AVX-512 bitsliced engine: 512 blocks per batch. Compiled for AVX-512F by a target attribute on
// every function of this file, so that the library still runs on any x86-64; it is chosen only
// where the CPU has AVX-512F. Its S-boxes are the three-input-gate circuits, one vpternlogq each.
#include "des/engine/bitslice/engines.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12's AVX-512 intrinsics start from _mm512_undefined_*(), which its own flow analysis
// reports as uninitialised once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "des/engine/bitslice/sliced_des.h"
#include "des/engine/bitslice/sliced_chains.h"

namespace Des::detail::bitslice {

namespace {

struct Avx512Gates {
    using V = __m512i;
    static V Load(const std::uint8_t* p) noexcept { return _mm512_loadu_si512(reinterpret_cast<const __m512i*>(p)); }
    static void Store(std::uint8_t* p, V v) noexcept { _mm512_storeu_si512(reinterpret_cast<__m512i*>(p), v); }
    static V Broadcast(std::uint64_t x) noexcept { return _mm512_set1_epi64(static_cast<long long>(x)); }
    template <unsigned J> static V ShiftLeft(V v) noexcept { return _mm512_slli_epi64(v, J); }
    template <unsigned J> static V ShiftRight(V v) noexcept { return _mm512_srli_epi64(v, J); }
    static V And(V a, V b) noexcept { return _mm512_and_si512(a, b); }
    static V Or(V a, V b) noexcept { return _mm512_or_si512(a, b); }
    static V Xor(V a, V b) noexcept { return _mm512_xor_si512(a, b); }
    static V Not(V a) noexcept { return _mm512_ternarylogic_epi64(a, a, a, 0x55); }
    static V AndNot(V a, V b) noexcept { return _mm512_andnot_si512(b, a); }
    static V Xor3(V a, V b, V c) noexcept { return _mm512_ternarylogic_epi64(a, b, c, 0x96); }
    template <int T> static V Ternary(V a, V b, V c) noexcept { return _mm512_ternarylogic_epi64(a, b, c, T); }
    // x's high halves for y's low halves: each takes the swapped pairs of 32-bit lanes of the other.
    static void ExchangeHalves(V& x, V& y) noexcept {
        const V x0 = x;
        x = _mm512_mask_shuffle_epi32(x, 0xAAAA, y, _MM_PERM_CDAB);
        y = _mm512_mask_shuffle_epi32(y, 0x5555, x0, _MM_PERM_CDAB);
    }
};

void Crypt(const std::uint8_t* in, std::uint8_t* out, const SlicedKeys& keys, const std::uint8_t* mask) noexcept {
    CryptBatch<Avx512Gates>(in, out, keys, mask);
}

void SliceKeys(const std::uint8_t* keys, std::uint8_t* words) noexcept { SliceLaneKeys<Avx512Gates>(keys, words); }

void CryptLanes(const std::uint8_t* in, std::uint8_t* out, const LaneKeys& keys) noexcept {
    CryptBatchOfLanes<Avx512Gates>(in, out, keys);
}

void SliceChainsOf(const std::uint8_t* blocks, std::uint8_t* state) noexcept { SliceChains<Avx512Gates>(blocks, state); }

void UnsliceChainsOf(const std::uint8_t* state, std::uint8_t* blocks) noexcept { UnsliceChains<Avx512Gates>(state, blocks); }

void ChainStepOf(std::uint8_t* state, const std::uint8_t* in, const SlicedKeys* keys, const LaneKeys* lane_keys) noexcept {
    ChainStep<Avx512Gates>(state, in, keys, lane_keys);
}

}  // namespace

}  // namespace Des::detail::bitslice

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

namespace Des::detail::bitslice {
namespace {
constexpr SlicedEngine kEngine{512, 40, Crypt, SliceKeys, CryptLanes, SliceChainsOf, UnsliceChainsOf, ChainStepOf};
static_assert(kEngine.lanes <= kMaxLanes);
}
const SlicedEngine* Avx512Engine() noexcept { return &kEngine; }
}  // namespace Des::detail::bitslice

#else

namespace Des::detail::bitslice {
const SlicedEngine* Avx512Engine() noexcept { return nullptr; }
}

#endif
