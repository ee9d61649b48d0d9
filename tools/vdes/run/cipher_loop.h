// The one loop that moves a command's data: read from the source until a read returns 0, run the
// bytes through the component's work buffer (Buffer, EncryptBuffer / DecryptBuffer) in the current
// mode and chain, write the result to the sink. Reads and writes are of up to 64 KiB; the work
// buffer takes them 4096 bytes at a time. Chunking leaves no trace in a chained ciphertext, so the
// bytes are those of the component's EncryptFile for the same content, key, mode and chain.
//
// What goes before the first block (a header) is the caller's: read it from the source, or write
// it to the sink, before the call; the loop reads and writes nothing else first.
#pragma once

#include "des/des.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/formats/padding_scheme.h"

namespace Vdes {

// Enciphers everything `in` delivers, closes it with `padding`, writes the ciphertext to `out`
// and finishes `out`. The key, mode and IV are set on `des` before.
void EncryptAll(Des::TDES& des, ByteSource& in, ByteSink& out, const PaddingScheme& padding);

// Deciphers everything `in` delivers and writes the plaintext without its padding to `out`,
// then finishes `out`. Throws Failure(ExitBadCiphertext) naming the input when the ciphertext is
// empty or not whole blocks (where `padding` allows neither), or when `padding` does not check:
// nothing of the last 64 KiB piece is written then (the whole pieces before it may have been, to
// a stream; a file output is discarded anyway). The message names what may be wrong: the key, IV
// and mode, or with `from_passphrase` the passphrase, its derivation and the mode.
void DecryptAll(Des::TDES& des, ByteSource& in, ByteSink& out, const PaddingScheme& padding, bool from_passphrase = false);

// Throws Failure(ExitBadCiphertext) naming the input for a ciphertext of `length` bytes that is
// empty or not whole blocks; in CFB and OFB the message says how to read openssl's unpadded files.
[[noreturn]] void RefuseLength(const std::string& name, std::uint64_t length, Des::TCipherMode mode);

}  // namespace Vdes
