// SPDX-License-Identifier: MIT
// Hexadecimal bytes: the --key-hex, --iv-hex, --salt-hex and --expect arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "des/cipher.h"

namespace Vdes {

// Exactly 2 * out.size() hexadecimal digits, either case, into `out` (64 bytes at most); false
// (and `out` unchanged) otherwise.
bool ParseHex(std::string_view text, std::span<std::uint8_t> out);
inline bool ParseHexBlock(std::string_view text, Des::Block& out) { return ParseHex(text, out); }

// Whether `text` is nothing but hexadecimal digits, 2 * bytes of them for one of `byte_counts`:
// what a key or IV given as text looks like when hex was meant.
bool LooksLikeHex(std::string_view text, std::initializer_list<std::size_t> byte_counts);

// Upper-case hexadecimal digits of `bytes`.
std::string HexOf(std::span<const std::uint8_t> bytes);

}  // namespace Vdes
