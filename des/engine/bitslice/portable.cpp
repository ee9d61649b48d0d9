// SPDX-License-Identifier: MIT
// The portable bitsliced engine: 64 blocks per batch on 64-bit words.
#include <bit>
#include <cstring>

#include "des/engine/bitslice/engines.h"
#include "des/engine/bitslice/sliced_des.h"
#include "des/engine/bitslice/sliced_chains.h"

namespace Des::detail::bitslice {

namespace {

struct WordGates {
    using V = std::uint64_t;
    static V Load(const std::uint8_t* p) noexcept {
        V v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    static void Store(std::uint8_t* p, V v) noexcept {
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
    }
    static V Broadcast(std::uint64_t x) noexcept { return x; }
    template <unsigned J> static V ShiftLeft(V v) noexcept { return v << J; }
    template <unsigned J> static V ShiftRight(V v) noexcept { return v >> J; }
    static V And(V a, V b) noexcept { return a & b; }
    static V Or(V a, V b) noexcept { return a | b; }
    static V Xor(V a, V b) noexcept { return a ^ b; }
    static V Not(V a) noexcept { return ~a; }
    static V AndNot(V a, V b) noexcept { return a & ~b; }
    static V Xor3(V a, V b, V c) noexcept { return a ^ b ^ c; }
};

void Crypt(const std::uint8_t* in, std::uint8_t* out, const SlicedKeys& keys, const std::uint8_t* mask) noexcept {
    CryptBatch<WordGates>(in, out, keys, mask);
}

void SliceKeys(const std::uint8_t* keys, std::uint8_t* words) noexcept { SliceLaneKeys<WordGates>(keys, words); }

void CryptLanes(const std::uint8_t* in, std::uint8_t* out, const LaneKeys& keys) noexcept {
    CryptBatchOfLanes<WordGates>(in, out, keys);
}

void SliceChainsOf(const std::uint8_t* blocks, std::uint8_t* state) noexcept { SliceChains<WordGates>(blocks, state); }

void UnsliceChainsOf(const std::uint8_t* state, std::uint8_t* blocks) noexcept { UnsliceChains<WordGates>(state, blocks); }

void ChainStepOf(std::uint8_t* state, const std::uint8_t* in, const SlicedKeys* keys, const LaneKeys* lane_keys) noexcept {
    ChainStep<WordGates>(state, in, keys, lane_keys);
}

constexpr SlicedEngine kEngine{64, 16, Crypt, SliceKeys, CryptLanes, SliceChainsOf, UnsliceChainsOf, ChainStepOf};
static_assert(kEngine.lanes <= kMaxLanes);

}  // namespace

const SlicedEngine* PortableEngine() noexcept { return &kEngine; }

}  // namespace Des::detail::bitslice
