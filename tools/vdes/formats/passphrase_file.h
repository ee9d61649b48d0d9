// SPDX-License-Identifier: MIT
// Reading and writing files in a passphrase format (openssl_passphrase.h) on the data path: the
// header before the first block, the key and IV from the passphrase, and, when decrypting with
// more than one derivation in question, finding the one whose padding checks.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "des/cipher.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/formats/openssl_passphrase.h"

namespace Vdes {

// The paddings whose check is their count byte alone, whatever the block: 8 of its 256 values
// pass under a wrong key. (x923's check is its count alone too, but zeros before the count, as
// vdes and most writers leave them, are held to: see HoldsToEveryPaddingByte.)
inline bool ChecksItsCountOnly(Des::Padding padding) {
    return padding == Des::Padding::Iso10126 || padding == Des::Padding::Mcrypt;
}

// Whether the check of a last block `block` under `padding` (its data the first `data` bytes) has
// held to every byte of its padding, as pkcs7's: a wrong key passes that by chance once in 256^p,
// p bytes of padding, so such a block can tell the ciphers and derivations apart. x923's bytes
// before its count may be any; when they are zeros they are held to, otherwise the count alone is.
bool HoldsToEveryPaddingByte(Des::Padding padding, std::span<const std::uint8_t, Des::kBlockSize> block, std::size_t data);

// Writes openssl's header to `out` (with the salt `salt`) when `header`, and derives the key and
// IV of `key_length` key bytes into `derived`.
void StartPassphraseEncryption(const Derivation& derivation, std::string_view passphrase, std::span<const std::uint8_t> salt,
                               int iterations, std::size_t key_length, bool header, ByteSink& out, DerivedKey& derived);

// Reads openssl's header from `in` and returns the salt. A file without one (openssl enc -S
// writes none) takes `given` (--salt-hex), and its first bytes are given back by `in` afterwards.
// Under `header` false (--no-header, pbes1) nothing is read: the salt is `given`.
// Throws Failure(ExitBadCiphertext) naming the input when there is no header and no `given`, the
// input is too short to hold one, or the header's salt is not `given`.
class ReplaySource;
SaltBytes ReadSalt(ReplaySource& in, const std::optional<SaltBytes>& given, bool header = true);

// The cipher among `ciphers` and the derivation among `candidates` under which the last block of
// a ciphertext (ECB or CBC) has a padding that checks; its key and IV are left in `derived`. Each
// derivation runs once: the key of a shorter cipher and its IV are the first bytes of what it
// derives for the longest (so it is for evp and pbkdf2, the derivations that serve Triple DES).
// `tail` is the last 16 bytes of the ciphertext after the header, or the whole of it when shorter
// (it is then one block). A `given_iv` (--iv-hex) is the IV instead of the derived one.
//
// When more than one pair checks, the padding still decides where it can: a wrong key checks a
// padding of p bytes by chance once in 256^p, so the pair whose padding checks over the most bytes
// is taken when no other checks over as many (a count alone is one byte: HoldsToEveryPaddingByte).
// A last block whose count alone is checked cannot show the cipher: among several `ciphers`, only
// des is tried on it (the cipher taken where nothing shows one), and the pair found then says
// `cipher_not_shown`.
// Throws Failure(ExitBadCiphertext) naming `input`, and the options that would settle it, when no
// pair checks or more than one checks over the most bytes.
struct FoundKey {
    Des::Algorithm algorithm;
    Derivation derivation;
    bool cipher_not_shown = false;
};
FoundKey FindCipherAndDerivation(const std::vector<Des::Algorithm>& ciphers, const std::vector<Derivation>& candidates,
                                 std::string_view passphrase, std::span<const std::uint8_t> salt, int iterations,
                                 Des::Mode mode, Des::Padding padding, std::span<const std::uint8_t> tail,
                                 const std::string& input, DerivedKey& derived,
                                 const std::optional<Des::Block>& given_iv = std::nullopt);

// The key of `key_length` bytes and the IV that follows it in the bytes `longer` was derived from
// (its key, then its IV), for a derivation whose output for fewer bytes is the first of them.
void TakeShorterKey(const DerivedKey& longer, std::size_t key_length, DerivedKey& out);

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
    // The first bytes (up to 16) that were read or peeked: what the input looks like, for hints.
    std::span<const std::uint8_t> First() const noexcept { return std::span(first_).first(first_size_); }

private:
    void Note(const std::uint8_t* data, std::size_t size);

    ByteSource& in_;
    std::array<std::uint8_t, 16> first_{};
    std::size_t first_size_ = 0;
    std::vector<std::uint8_t> peeked_;
    std::size_t replay_from_ = SIZE_MAX;  // index into peeked_ of the next byte to give back
};

}  // namespace Vdes
