// SPDX-License-Identifier: MIT
// The six-bit text, for both faces (TDES's EncodeString / DecodeString and the API's codec):
// XXencode's 64 characters, three bytes to four characters, no lines and no pad characters. The
// bytes' bits, most significant first, are cut into groups of six; a short last group is
// completed with zero bits. Decoding accepts every byte: one outside the alphabet counts as '+'
// (0), and the spare low bits of a last character are dropped unread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Des::core {

inline constexpr std::array<char, 64> kSixBitAlphabet = {
    '+', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
    'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
    'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
    'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
};

// Whether `c` is one of the 64 characters.
constexpr bool InSixBitAlphabet(char c) noexcept {
    const auto u = static_cast<std::uint8_t>(c);
    return u == '+' || u == '-' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// The value (0 to 63) of `c`; 0 for '+' and for every byte outside the alphabet.
constexpr std::uint8_t SixBitValue(char c) noexcept {
    const auto u = static_cast<std::uint8_t>(c);
    if (u >= '0' && u <= '9') return static_cast<std::uint8_t>(u - 46);
    if (u >= 'A' && u <= 'Z') return static_cast<std::uint8_t>(u - 53);
    if (u >= 'a' && u <= 'z') return static_cast<std::uint8_t>(u - 59);
    if (u == '-') return 1;
    return 0;
}

// ceil(4n / 3) characters for n bytes; floor(3m / 4) bytes for m characters.
constexpr std::size_t SixBitTextLength(std::size_t bytes) noexcept { return (4 * bytes + 2) / 3; }
constexpr std::size_t SixBitDataLength(std::size_t chars) noexcept { return 3 * chars / 4; }

// Writes the SixBitTextLength(n) characters of the n bytes at `in` to `out`.
void EncodeSixBit(const std::uint8_t* in, std::size_t n, char* out) noexcept;
// Writes the SixBitDataLength(m) bytes of the m characters at `in` to `out`.
void DecodeSixBit(const char* in, std::size_t m, std::uint8_t* out) noexcept;

}  // namespace Des::core
