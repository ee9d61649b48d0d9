// SPDX-License-Identifier: MIT
// The one loop that moves a command's data: read from the source until a read returns 0, run the
// bytes through the library's cipher (Des::Cipher's Update and Finish) or MAC, write the result to
// the sink. Reads and writes are of up to 64 KiB. For single DES, the mode and PKCS#7 the bytes are
// those of the component's EncryptFile for the same content, key, mode and IV.
//
// What goes before the first block (a header) is the caller's: read it from the source, or write
// it to the sink, before the call; the loop reads and writes nothing else first.
#pragma once

#include <cstdint>
#include <string>

#include "des/cipher.h"
#include "tools/vdes/files/byte_stream.h"

namespace Vdes {

// Enciphers everything `in` delivers with `cipher` (which pads it), writes the ciphertext to `out`
// and finishes `out`. Throws Failure(ExitUsage) when the padding none leaves a partial block in
// ECB or CBC.
void EncryptAll(Des::Cipher& cipher, ByteSource& in, ByteSink& out);

// Deciphers everything `in` delivers and writes the plaintext without its padding to `out`, then
// finishes `out`. Throws Failure(ExitBadCiphertext) naming the input when the ciphertext is empty
// or not whole blocks (where the padding and mode allow neither), or when the padding does not
// check: nothing of the last 64 KiB piece is written then (the whole pieces before it may have
// been, to a stream; a file output is discarded anyway). The message names what may be wrong: the
// key, IV and mode, or with `from_passphrase` the passphrase, its derivation and the mode. With
// `iv_in_front` (a cipher of Des::Cipher::WithIvPrefix), an input shorter than the IV is refused so.
void DecryptAll(Des::Cipher& cipher, ByteSource& in, ByteSink& out, bool from_passphrase = false, bool iv_in_front = false);

// Runs everything `in` delivers through `mac`.
void MacAll(Des::Mac& mac, ByteSource& in);

// Throws Failure(ExitUsage) for a plaintext of `length` bytes that the padding none cannot close
// in ECB or CBC (not whole blocks).
[[noreturn]] void RefusePartialBlock(std::uint64_t length);

// Throws Failure(ExitBadCiphertext) naming the input for a ciphertext of `length` bytes that is
// empty or not whole blocks; in CFB and OFB the message says how to read openssl's unpadded files.
// `length` counts the IV in front of the ciphertext with `iv_in_front`.
[[noreturn]] void RefuseLength(const std::string& name, std::uint64_t length, Des::Mode mode, bool iv_in_front = false);

}  // namespace Vdes
