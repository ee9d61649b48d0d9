// SPDX-License-Identifier: MIT
// Hexadecimal bytes: the --key-hex, --iv-hex, --salt-hex and --expect arguments; and the
// component's fold of a key or IV text onto 8 bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "des/des.h"

namespace Vdes {

// Exactly 2 * out.size() hexadecimal digits, either case, into `out` (64 bytes at most); false
// (and `out` unchanged) otherwise.
bool ParseHex(std::string_view text, std::span<std::uint8_t> out);
inline bool ParseHexBlock(std::string_view text, Des::TBlock& out) { return ParseHex(text, out); }

// Whether `text` is nothing but hexadecimal digits, 2 * bytes of them for one of `byte_counts`:
// what a key or IV given as text looks like when hex was meant.
bool LooksLikeHex(std::string_view text, std::initializer_list<std::size_t> byte_counts);

// Upper-case hexadecimal digits of `bytes`.
std::string HexOf(std::span<const std::uint8_t> bytes);

// The component's rule for a key or IV text (TDES's InitialiseString, LoadIVString): byte i of the
// text XORed into byte i mod 8 of a zero block, so a text of 8 bytes is used as it is.
Des::TBlock FoldOntoBlock(std::string_view text);

}  // namespace Vdes
