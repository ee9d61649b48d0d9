// SPDX-License-Identifier: MIT
// The serial modes over many messages at once: each message is a lane of a bitsliced batch, with
// its own IV and chain, under one key for all lanes or a key per lane. A chain cannot go faster
// than one DES call after another; many chains side by side fill the engine's lanes. Part of the
// cipher core (des/core/cipher_core.h); internal.
//
//   std::vector<Des::core::BatchLane> lanes(n);
//   for (i ...) lanes[i] = {.in = msg[i], .out = ct[i], .length = size[i], .chain = iv[i]};
//   Des::core::RunBatch(Des::core::BatchMode::CbcEncrypt, &keys, Des::core::Cipher::Tdea3, lanes);
//
// A lane whose message ends is refilled with the next message waiting, longest messages first, and
// idles when none waits; when fewer lanes are busy than the engine's batch is worth, the rest of
// their messages run on the scalar engine (as a short run does in Run). With no bitsliced engine
// in force every message runs on the scalar engine. The bytes are those of Run on each message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "des/core/cipher_core.h"

namespace Des::core {

enum class BatchMode : std::uint8_t {
    CbcEncrypt,
    Cfb64Encrypt,
    Cfb8Encrypt,
    Ofb,     // both ways
    CbcMac,  // CBC encryption that keeps only the register: no output
};

struct BatchLane {
    // The message: `length` bytes from `in` to `out` (`out` may be `in`, or else must not overlap
    // it; unused by CbcMac), whole blocks except for CFB-8.
    const std::uint8_t* in = nullptr;
    std::uint8_t* out = nullptr;
    std::size_t length = 0;
    // After it, `tail` bytes (0 to 8) from `tail_in` to `tail_out`: a padded last block of 8 bytes
    // (CBC, CbcMac), or for CFB-64 and OFB the last bytes of a message that ends inside a block,
    // XORed with the first bytes of its keystream block. Never for CFB-8.
    const std::uint8_t* tail_in = nullptr;
    std::uint8_t* tail_out = nullptr;
    std::size_t tail = 0;
    // In: the IV. Out: the mode's register after the message (CbcMac: the MAC); after a tail of
    // fewer than 8 bytes, that block's keystream.
    Block chain{};
    // The lane's key where the batch has no key of its own: KeyBytes(cipher) bytes.
    const std::uint8_t* key = nullptr;
};

// Runs every lane's message under `cipher`. `keys` is every lane's key, or null: then each lane's
// own `key` of KeyBytes(cipher) bytes, which the caller has checked. A whitened cipher (DESX) runs
// on the scalar engine. Lanes must not overlap each
// other's outputs. Staging buffers are wiped before return.
void RunBatch(BatchMode mode, Schedule* keys, Cipher cipher, std::span<BatchLane> lanes);

}  // namespace Des::core
