// SPDX-License-Identifier: MIT
// The component TDES's fold of a key or IV of any length onto one block (InitialiseString,
// InitialiseByte, LoadIVString, LoadIVByte), for programs on the cipher API that must use the key
// or IV a TDES user gave as text: byte i is XORed into byte i mod 8 of a zero block, so 8 bytes are
// used as they are and no bytes give a zero block.
//
//   Des::Block key{};
//   Des::FoldOntoBlock("my key", key);  // the single DES key of InitialiseString("my key")
//   Des::Cipher c(Des::Algorithm::Des, Des::Mode::Cbc, Des::Direction::Encrypt, Des::Padding::Pkcs7, key, iv);
//
// The cipher API itself folds nothing: a Cipher or Mac takes a key of exactly its length.
#pragma once

#include "des/requires_cxx20.h"

#include <span>

#include "des/cipher.h"
#include "des/export.h"

namespace Des {

// Writes the fold of `bytes` into `block`. `block` is the only memory written; a key's fold is
// the caller's to wipe.
VARO_DES_API void FoldOntoBlock(ByteView bytes, std::span<std::uint8_t, kBlockSize> block) noexcept;

}  // namespace Des
