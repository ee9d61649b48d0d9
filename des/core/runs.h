// SPDX-License-Identifier: MIT
// Inside the core: the run of each family of modes, which Run (run.cpp) dispatches to. `blocks`
// whole blocks, or `bytes` for CFB-8; `in` may equal `out`. Each advances `chain` as Run says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "des/core/cipher_core.h"

namespace Des::core::internal {

// The modes whose DES calls are independent of each other's results.
enum class Job { EcbEncrypt, EcbDecrypt, CbcDecrypt, CfbDecrypt };

// CBC, CFB-64 and OFB encryption (OFB decryption too): each DES input needs the output before.
void SerialRun(Keys keys, Mode mode, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
               Block& chain) noexcept;

// ECB both ways, CBC and CFB-64 decryption: bitsliced batches where the engine in force has them.
void ParallelRun(Keys keys, Job job, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                 Block& chain) noexcept;

// The same runs for a whitened cipher (DESX), block by block on the scalar engine.
void WhitenedSerialRun(Keys keys, Mode mode, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                       Block& chain) noexcept;
void WhitenedCfb8EncryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                            Block& chain) noexcept;
// And the parallel ones, the same way.
void WhitenedParallelRun(Keys keys, Job job, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                         Block& chain) noexcept;
void WhitenedCfb8DecryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                            Block& chain) noexcept;

// CFB-8: encryption byte after byte; decryption in parallel, each byte's DES input being the
// 8 bytes of IV || ciphertext before it.
void Cfb8EncryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, Block& chain) noexcept;
void Cfb8DecryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, Block& chain) noexcept;

}  // namespace Des::core::internal
