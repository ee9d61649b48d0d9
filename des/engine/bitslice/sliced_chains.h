// SPDX-License-Identifier: MIT
// Chains kept in bit slices between the DES calls of many CBC chains side by side (the CBC-MACs of
// a batch of messages): a batch's chains stay in the rounds' domain, IP applied, as the words lr of
// sliced_des.h; each step XORs the lanes' next blocks into them and runs the rounds; they are
// transposed out only when they are wanted as bytes. A step so costs one transpose, where a batch
// in and out of bit slices costs two.
//
// The output block X of a step is IP^-1 of R16 L16, so its IP, the chain for the next step, is the
// rounds' last halves with their places changed. Templates on the gate policy, as sliced_des.h;
// included by each engine's unit under its own target attribute.
#pragma once

#include <cstdint>

#include "des/engine/bitslice/sliced_des.h"

namespace Des::detail::bitslice {

// The lanes' blocks (laid out as a batch's) into chains: `state` is 64 words of sizeof(V) bytes.
template <class G>
inline void SliceChains(const std::uint8_t* blocks, std::uint8_t* state) noexcept {
    using V = typename G::V;
    Transpose<G, false>([blocks](unsigned row) { return G::Load(blocks + sizeof(V) * row); },
                        [state](unsigned word, V v) { G::Store(state + sizeof(V) * kLrOfWord[word], v); });
}

// The chains out into blocks.
template <class G>
inline void UnsliceChains(const std::uint8_t* state, std::uint8_t* blocks) noexcept {
    using V = typename G::V;
    // As CryptBatch's output from L16 R16, whose IP (R16 L16) the chain is.
    Transpose<G, true>([state](unsigned word) { return G::Load(state + sizeof(V) * ((kOutSource[word] + 32u) % 64u)); },
                       [blocks](unsigned row, V v) { G::Store(blocks + sizeof(V) * row, v); });
}

// One step of every chain: state = IP(E(X xor M)) for each lane's chain X and its block M of `in`
// (laid out as a batch's), under `keys`, or each lane under its own `lane_keys` where `keys` is null.
template <class G>
inline void ChainStep(std::uint8_t* state, const std::uint8_t* in, const SlicedKeys* keys, const LaneKeys* lane_keys) noexcept {
    using V = typename G::V;
    V lr[64];
    Transpose<G, false>([in](unsigned row) { return G::Load(in + sizeof(V) * row); },
                        [&lr, state](unsigned word, V v) {
                            const unsigned k = kLrOfWord[word];
                            lr[k] = G::Xor(v, G::Load(state + sizeof(V) * k));
                        });
    if (keys != nullptr) Stages<G>(lr, *keys);
    else StagesOfLanes<G>(lr, *lane_keys);
#pragma GCC unroll 8
    for (unsigned k = 0; k < 64; ++k) G::Store(state + sizeof(V) * k, lr[(k + 32) % 64]);
}

}  // namespace Des::detail::bitslice
