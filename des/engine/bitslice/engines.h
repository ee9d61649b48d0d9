// SPDX-License-Identifier: MIT
// The bitsliced engines, one per instruction set, behind one interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Des::detail::bitslice {

// The widest batch of any engine, in blocks.
inline constexpr std::size_t kMaxLanes = 512;

// The subkey masks of one batch: `stages` runs of sixteen rounds (1 for DES, 3 for TDEA). Run s
// starts at the 48 masks `first[s]` and steps `step[s]` from round to round: +48 to encrypt, -48
// to decrypt. Between runs the block stays in the round domain (IP^-1 and IP cancel), the halves
// only swapping their roles.
struct SlicedKeys {
    std::array<const std::uint64_t*, 3> first;
    std::array<std::ptrdiff_t, 3> step;
    unsigned stages;
};

// The keys of a batch whose lanes each have their own: for each of the `stages` runs, the lanes'
// keys as SlicedEngine::slice_keys leaves them (64 words of lanes / 8 bytes), and whether the run
// deciphers.
struct LaneKeys {
    std::array<const std::uint8_t*, 3> words;
    std::array<bool, 3> decrypt;
    unsigned stages;
};

struct SlicedEngine {
    // Blocks in one batch, at most kMaxLanes.
    std::size_t lanes;
    // Runs shorter than this go to the scalar engine: a padded batch would cost more.
    std::size_t min_blocks;
    // DES or TDEA (see SlicedKeys) on exactly `lanes` blocks from `in` to `out` (which may be
    // equal). Where `mask` is not null, each output block is XORed with its block of `mask`, which
    // may be `out` or `out` less 8 bytes (the block before each, in place); the batch is read whole
    // first.
    void (*crypt)(const std::uint8_t* in, std::uint8_t* out, const SlicedKeys& keys, const std::uint8_t* mask) noexcept;
    // One 8-byte DES key per lane, laid out as a batch's blocks (`lanes` * 8 bytes), into the
    // sliced form that crypt_lanes reads (as many bytes).
    void (*slice_keys)(const std::uint8_t* keys, std::uint8_t* words) noexcept;
    // DES or TDEA on exactly `lanes` blocks from `in` to `out` (which may be equal), each lane under
    // its own keys.
    void (*crypt_lanes)(const std::uint8_t* in, std::uint8_t* out, const LaneKeys& keys) noexcept;
    // CBC chains kept in bit slices between steps (sliced_chains.h); null where the engine has
    // none. A batch's chains, `lanes` * 8 bytes of `state`, from blocks and back (laid out as a
    // batch's blocks); one step XORs each lane's block of `in` into its chain and enciphers it,
    // under `keys`, or under `lane_keys` (each lane its own) where `keys` is null.
    void (*slice_chains)(const std::uint8_t* blocks, std::uint8_t* state) noexcept = nullptr;
    void (*unslice_chains)(const std::uint8_t* state, std::uint8_t* blocks) noexcept = nullptr;
    void (*chain_step)(std::uint8_t* state, const std::uint8_t* in, const SlicedKeys* keys,
                       const LaneKeys* lane_keys) noexcept = nullptr;
};

// Each is null where the build has no such engine. Whether the CPU runs it is asked elsewhere.
const SlicedEngine* PortableEngine() noexcept;
const SlicedEngine* Avx2Engine() noexcept;
const SlicedEngine* Avx512Engine() noexcept;
const SlicedEngine* NeonEngine() noexcept;

}  // namespace Des::detail::bitslice
