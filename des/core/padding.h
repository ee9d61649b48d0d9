// SPDX-License-Identifier: MIT
// Inside the cipher API: the paddings, one row each in one table (padding.cpp), and the random
// bytes that iso10126 and fresh IVs take. Each row writes its padding into a final block and
// checks a deciphered one without a branch or an index that depends on the block, so that the
// time taken tells nothing of where a padding went wrong.
#pragma once

#include <cstddef>
#include <cstdint>

#include "des/cipher.h"
#include "des/core/constant_time.h"

namespace Des::api {

// The result of a check: the data bytes of the block (0 to 8) and an all-ones `ok` mask when
// the padding checks (0 when not; `data` is then 0).
struct PaddingCheck {
    std::uint64_t data;
    Mask ok;
};

struct PaddingRow {
    Padding padding;
    const char* name;
    // Whether a message of whole blocks gets a whole block more (so every message gets one).
    bool adds_block;
    // Whether the check can fail: decryption can find a wrong key by it.
    bool checked;
    // Writes the padding behind the first `used` (0 to 7) bytes of the block; returns the bytes
    // of the block to encipher (8, or `used` when it adds nothing).
    std::size_t (*pad)(std::uint8_t* block, std::size_t used);
    PaddingCheck (*check)(const std::uint8_t* block) noexcept;
};

// `size` random bytes from the kernel's getrandom (which blocks only until the kernel's generator
// is seeded, once after boot); ErrorCode::NoRandom, the message led by `what`, when it fails.
void RandomBytes(std::uint8_t* out, std::size_t size, const char* what);

// The row of `padding`; ErrorCode::UnknownName for a value outside the enumeration.
const PaddingRow& RowOf(Padding padding);
// The rows, in the enumeration's order.
const PaddingRow* PaddingRows(std::size_t& count) noexcept;

// Copies the first `count` (0 to 8, secret) bytes of `block` into `out`, which has room for 8:
// the other bytes of `out` are written with what they held, so the addresses and the time are
// the same whatever `count` is.
inline void CopyFirstBytes(std::uint8_t* out, const std::uint8_t* block, std::uint64_t count) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        const Mask m = LessMask(i, count);
        out[i] = static_cast<std::uint8_t>(Select(m, block[i], out[i]));
    }
}

}  // namespace Des::api
