// SPDX-License-Identifier: MIT
// Six-bit text: the printable form of bytes that the component TDES writes (its EncodeString and
// DecodeString, and EncryptString / DecryptString in smEncode), for programs on the cipher API that
// read or write it. XXencode's 64 characters
//   "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
// three bytes to four characters, most significant bits first, with no lines, length or pad
// characters: n bytes give ceil(4n / 3) characters (a short last group is completed with zero
// bits), m characters give floor(3m / 4) bytes.
//
//   EncodeSixBit("abc") == "MK7X";  EncodeSixBit("a") == "ME";  EncodeSixBit("ab") == "MK6"
//
// Decoding takes every input, as TDES does: a character outside the alphabet (a line break
// included) counts as '+' (0) and keeps its place, and the spare low bits of a last character are
// dropped unread. A program that wants text outside the alphabet refused, or line breaks skipped,
// finds them with SixBitPrefixLength first.
//
// In pieces: SixBitEncoder and SixBitDecoder give, for input cut anywhere, exactly the text or
// bytes of the whole: whole groups as they complete, the last short group at Finish. An object
// serves one thread at a time; its size and layout are not part of the library's ABI.
#pragma once

#include "des/requires_cxx20.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "des/cipher.h"
#include "des/export.h"

namespace Des {

// The six-bit text of `bytes`, and the bytes of `text`.
[[nodiscard]] VARO_DES_API std::string EncodeSixBit(ByteView bytes);
[[nodiscard]] VARO_DES_API std::string DecodeSixBit(std::string_view text);

// How many characters of the alphabet `text` begins with: text.size() when it holds no other.
[[nodiscard]] VARO_DES_API std::size_t SixBitPrefixLength(std::string_view text) noexcept;

class VARO_DES_API SixBitEncoder {
public:
    // Appends to `text` the characters of the 3-byte groups that `bytes` completes; keeps the rest
    // (up to 2 bytes) for the next call.
    void Update(ByteView bytes, std::string& text);
    // Appends the characters of the bytes kept (none when the bytes so far were whole groups);
    // the encoder then starts a new text.
    void Finish(std::string& text);

private:
    std::array<std::uint8_t, 3> held_{};
    std::size_t held_count_ = 0;
};

class VARO_DES_API SixBitDecoder {
public:
    // Appends to `bytes` the bytes of the 4-character groups that `text` completes; keeps the rest
    // (up to 3 characters) for the next call.
    void Update(std::string_view text, std::string& bytes);
    // Appends the bytes of the characters kept; the decoder then starts a new text.
    void Finish(std::string& bytes);

private:
    std::array<char, 4> held_{};
    std::size_t held_count_ = 0;
};

}  // namespace Des
