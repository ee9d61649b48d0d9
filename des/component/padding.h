// SPDX-License-Identifier: MIT
// The block padding shared by every encrypting front-end: p = 8 - (n mod 8) bytes of value p
// (PKCS#7 with 8-byte blocks), written by the cipher API's padding table (des/core/padding.cpp).
// Each decrypting front-end has its own removal rule, in its own file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "des/core/padding.h"

namespace Des::detail {

// 1 to 8: a length that is already whole blocks gets a whole block of padding.
constexpr std::size_t PadLength(std::size_t n) noexcept { return 8 - n % 8; }
constexpr std::size_t PaddedLength(std::size_t n) noexcept { return n + PadLength(n); }

// Writes the padding for the n data bytes at `data` behind them; returns the padded length.
// `data` must have room for PaddedLength(n) bytes.
inline std::size_t AppendPadding(std::uint8_t* data, std::size_t n) noexcept {
    const std::size_t used = n % 8;
    return n - used + api::RowOf(Padding::Pkcs7).pad(data + n - used, used);
}

// A ciphertext length this component can have written: a positive whole number of blocks.
constexpr bool IsWholeBlocks(std::size_t length) noexcept { return length > 0 && length % 8 == 0; }

}  // namespace Des::detail
