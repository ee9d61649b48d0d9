// Reading and writing files in openssl's passphrase format (openssl_passphrase.h) on the data path:
// the header before the first block, the key and IV from the passphrase, and, when decrypting
// without --kdf, finding the derivation whose padding checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "des/des.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/formats/openssl_passphrase.h"
#include "tools/vdes/formats/padding_scheme.h"

namespace Vdes {

struct PassphraseChoices {
    std::optional<Kdf> kdf;          // none: pbkdf2 when encrypting, found when decrypting
    int iterations = DefaultPbkdf2Iterations;
    std::optional<Salt> salt;        // --salt-hex
};

// Writes the header to `out` (with the --salt-hex salt or a fresh random one) and loads the key and
// IV derived from `passphrase` into `des`.
void StartPassphraseEncryption(Des::TDES& des, std::string_view passphrase, const PassphraseChoices& choices,
                               ByteSink& out);

// Reads the header from `in` and returns the salt. A file without one (openssl enc -S writes none)
// takes the --salt-hex salt, and its first bytes are given back by `in` afterwards (so `in` must be
// a ReplaySource). Throws Failure(ExitBadCiphertext) naming the input when there is no header and
// no --salt-hex, or the header's salt is not the --salt-hex one.
class ReplaySource;
Salt ReadSalt(ReplaySource& in, const PassphraseChoices& choices);

// The key and IV of `kdf` loaded into `des`.
void LoadPassphraseKey(Des::TDES& des, std::string_view passphrase, Kdf kdf, const Salt& salt, int iterations);

// The derivation under which the last block of a ciphertext (ECB or CBC) has a padding that checks.
// `tail` is the last 16 bytes of the ciphertext after the header, or the whole of it when shorter
// (it is then one block). Throws Failure(ExitBadCiphertext) naming `input` when none or more than
// one do.
Kdf FindKdf(std::string_view passphrase, const Salt& salt, int iterations, Des::TCipherMode mode,
            const PaddingScheme& padding, std::span<const std::uint8_t> tail, const std::string& input);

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
