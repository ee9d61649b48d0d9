// SPDX-License-Identifier: MIT
// Reading and writing files in a passphrase format (openssl_passphrase.h) on the data path: the
// header before the first block, the key and IV from the passphrase, and, when decrypting with
// more than one derivation in question, finding the one whose padding checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "des/cipher.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/formats/openssl_passphrase.h"

namespace Vdes {

// Writes openssl's header to `out` (with the salt `salt`) when `header`, and derives the key and
// IV of `key_length` key bytes into `derived`.
void StartPassphraseEncryption(const Derivation& derivation, std::string_view passphrase, const Salt& salt,
                               int iterations, std::size_t key_length, bool header, ByteSink& out, DerivedKey& derived);

// Reads openssl's header from `in` and returns the salt. A file without one (openssl enc -S
// writes none) takes `given` (--salt-hex), and its first bytes are given back by `in` afterwards.
// Throws Failure(ExitBadCiphertext) naming the input when there is no header and no `given`, the
// input is too short to hold one, or the header's salt is not `given`.
class ReplaySource;
Salt ReadSalt(ReplaySource& in, const std::optional<Salt>& given);

// The derivation among `candidates` under which the last block of a ciphertext (ECB or CBC) has a
// padding that checks; its key and IV are left in `derived` (no derivation runs twice). `tail` is
// the last 16 bytes of the ciphertext after the header, or the whole of it when shorter (it is
// then one block). Throws Failure(ExitBadCiphertext) naming `input` when none or more than one do.
Derivation FindDerivation(const std::vector<Derivation>& candidates, std::string_view passphrase, const Salt& salt,
                          int iterations, Des::Algorithm algorithm, Des::Mode mode, Des::Padding padding,
                          std::span<const std::uint8_t> tail, const std::string& input, DerivedKey& derived);

// Reads `in` to its end and returns its last `count` bytes (all of them when fewer).
std::vector<std::uint8_t> LastBytes(ByteSource& in, std::size_t count);

// A source that gives back bytes already read from it, then reads on.
class ReplaySource final : public ByteSource {
public:
    explicit ReplaySource(ByteSource& in) : in_(in) {}
    std::size_t Read(std::uint8_t* data, std::size_t size) override;
    const std::string& Name() const override { return in_.Name(); }
    // Reads up to `size` bytes that a later Replay may give back.
    std::size_t Peek(std::uint8_t* data, std::size_t size);
    // The bytes of the last Peek come again from the next reads.
    void Replay() { replay_from_ = 0; }

private:
    ByteSource& in_;
    std::vector<std::uint8_t> peeked_;
    std::size_t replay_from_ = SIZE_MAX;  // index into peeked_ of the next byte to give back
};

}  // namespace Vdes
