// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/passphrase_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "des/core/wipe.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

void StartPassphraseEncryption(const Derivation& derivation, std::string_view passphrase, const Salt& salt,
                               int iterations, std::size_t key_length, bool header, ByteSink& out, DerivedKey& derived) {
    Derive(derivation, passphrase, salt, iterations, key_length, derived);
    if (!header) return;
    const Header bytes = MakeHeader(salt);
    out.Write(bytes.data(), bytes.size());
}

Salt ReadSalt(ReplaySource& in, const std::optional<Salt>& given) {
    Header bytes{};
    const std::size_t n = in.Peek(bytes.data(), bytes.size());
    const std::optional<Salt> salt = n == bytes.size() ? ReadHeader(bytes) : std::nullopt;
    if (salt) {
        if (given && *given != *salt)
            throw Failure(ExitBadCiphertext, in.Name() + ": the salt in its header is not the one of --salt-hex");
        return *salt;
    }
    if (!given && n < bytes.size())
        throw Failure(ExitBadCiphertext, in.Name() + ": too short for an openssl passphrase file (" + std::to_string(n) +
                                             " bytes; its header alone is 16)");
    if (!given)
        throw Failure(ExitBadCiphertext, in.Name() + ": not an openssl passphrase file (it does not start with "
                                                     "\"Salted__\"): for one made with openssl enc -S, give --salt-hex");
    in.Replay();
    return *given;
}

Derivation FindDerivation(const std::vector<Derivation>& candidates, std::string_view passphrase, const Salt& salt,
                          int iterations, Des::Algorithm algorithm, Des::Mode mode, Des::Padding padding,
                          std::span<const std::uint8_t> tail, const std::string& input, DerivedKey& derived) {
    constexpr std::size_t B = Des::kBlockSize;
    if (tail.empty())
        throw Failure(ExitBadCiphertext, input + ": too short for an openssl passphrase file (its header and no "
                                                 "ciphertext after it)");
    if (tail.size() % B != 0)
        throw Failure(ExitBadCiphertext, input + ": not a ciphertext of this format (not a whole number of blocks)");
    // In CBC the last block is deciphered against the one before it, or the derived IV when it is
    // the only one.
    const bool chained = mode == Des::Mode::Cbc && tail.size() > B;
    const std::span<const std::uint8_t> last = tail.last(B);
    const std::size_t key_length = Des::KeyLength(algorithm);
    std::optional<Derivation> found;
    int checked = 0;
    std::array<std::uint8_t, B> plain{};
    for (const Derivation& candidate : candidates) {
        DerivedKey key;
        Derive(candidate, passphrase, salt, iterations, key_length, key);
        const std::span<const std::uint8_t> iv = mode == Des::Mode::Ecb ? std::span<const std::uint8_t>()
                                                 : chained              ? tail.subspan(tail.size() - 2 * B, B)
                                                                        : std::span<const std::uint8_t>(key.iv);
        bool checks = true;
        try {
            Des::Cipher cipher(algorithm, mode, Des::Direction::Decrypt, padding, key.Key(), iv);
            (void)cipher.Finish(last, plain);
        } catch (const Des::Error& error) {
            if (error.code() != Des::ErrorCode::BadPadding) throw;
            checks = false;
        }
        if (checks && checked++ == 0) {
            found = candidate;
            derived.key = key.key;
            derived.key_length = key_length;
            derived.iv = key.iv;
        }
    }
    Des::detail::SecureWipe(plain);
    std::string names;
    for (const Derivation& candidate : candidates) names += (names.empty() ? "" : ", ") + DerivationName(candidate);
    if (checked == 1) return *found;
    if (checked == 0)
        throw Failure(ExitBadCiphertext, input + ": the padding checks under none of the derivations tried (" + names +
                                             "): wrong passphrase, mode or padding, or give --kdf and --md (and --iter)");
    throw Failure(ExitBadCiphertext, input + ": the padding checks under more than one of the derivations tried (" +
                                         names + "): give --kdf and --md");
}

std::vector<std::uint8_t> LastBytes(ByteSource& in, std::size_t count) {
    std::vector<std::uint8_t> piece(64 * 1024 + count);
    std::size_t held = 0;  // the last bytes so far, at the start of `piece`
    for (;;) {
        const std::size_t n = in.Read(piece.data() + held, piece.size() - held);
        if (n == 0) break;
        held += n;
        if (held > count) {
            std::memmove(piece.data(), piece.data() + held - count, count);
            held = count;
        }
    }
    piece.resize(held);
    return piece;
}

std::size_t ReplaySource::Peek(std::uint8_t* data, std::size_t size) {
    const std::size_t n = ReadFull(in_, data, size);
    peeked_.assign(data, data + n);
    replay_from_ = SIZE_MAX;
    return n;
}

std::size_t ReplaySource::Read(std::uint8_t* data, std::size_t size) {
    if (replay_from_ < peeked_.size()) {
        const std::size_t n = std::min(size, peeked_.size() - replay_from_);
        std::memcpy(data, peeked_.data() + replay_from_, n);
        replay_from_ += n;
        return n;
    }
    return in_.Read(data, size);
}

}  // namespace Vdes
