// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/passphrase_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "des/secure_wipe.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

void StartPassphraseEncryption(const Derivation& derivation, std::string_view passphrase, std::span<const std::uint8_t> salt,
                               int iterations, std::size_t key_length, bool header, ByteSink& out, DerivedKey& derived) {
    Derive(derivation, passphrase, salt, iterations, key_length, derived);
    if (!header) return;
    const Header bytes = Des::MakeSaltedHeader(Des::ByteView(salt));  // 8 bytes: the plan sees to it
    out.Write(bytes.data(), bytes.size());
}

SaltBytes ReadSalt(ReplaySource& in, const std::optional<SaltBytes>& given, bool header) {
    if (!header) return *given;  // the plan asks for --salt-hex then
    Header bytes{};
    const std::size_t n = in.Peek(bytes.data(), bytes.size());
    const std::optional<Salt> salt = n == bytes.size() ? ReadHeader(bytes) : std::nullopt;
    if (salt) {
        if (given && !std::equal(given->begin(), given->end(), salt->begin(), salt->end()))
            throw Failure(ExitBadCiphertext, in.Name() + ": the salt in its header is not the one of --salt-hex");
        return SaltBytes(salt->begin(), salt->end());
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

void TakeShorterKey(const DerivedKey& longer, std::size_t key_length, DerivedKey& out) {
    std::array<std::uint8_t, 32> bytes{};
    std::copy_n(longer.key.begin(), longer.key_length, bytes.begin());
    std::copy(longer.iv.begin(), longer.iv.end(), bytes.begin() + static_cast<std::ptrdiff_t>(longer.key_length));
    std::copy_n(bytes.begin(), key_length, out.key.begin());
    out.key_length = key_length;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(key_length), out.iv.size(), out.iv.begin());
    Des::SecureWipe(bytes);
}

bool HoldsToEveryPaddingByte(Des::Padding padding, std::span<const std::uint8_t, Des::kBlockSize> block, std::size_t data) {
    if (padding == Des::Padding::X923)
        return std::all_of(block.begin() + static_cast<std::ptrdiff_t>(data), block.end() - 1,
                           [](std::uint8_t b) { return b == 0; });
    return !ChecksItsCountOnly(padding);
}

namespace {

// The options that pick `found` among the pairs tried: --cipher where the ciphers tried differ,
// --kdf and --md where the derivations do.
std::string OptionsFor(const FoundKey& found, bool cipher, bool derivation) {
    std::string options;
    if (cipher) options += "--cipher " + std::string(Des::Name(found.algorithm));
    if (derivation && found.derivation.kdf == Kdf::Pbes1) return options;
    if (derivation)
        options += std::string(options.empty() ? "" : " ") + "--kdf " + KdfName(found.derivation.kdf) + " --md " +
                   DigestName(found.derivation.digest);
    return options;
}

std::string PairName(const FoundKey& pair, bool cipher) {
    return (cipher ? std::string(Des::Name(pair.algorithm)) + " " : std::string()) + DerivationName(pair.derivation);
}

}  // namespace

FoundKey FindCipherAndDerivation(const std::vector<Des::Algorithm>& ciphers, const std::vector<Derivation>& candidates,
                                 std::string_view passphrase, std::span<const std::uint8_t> salt, int iterations,
                                 Des::Mode mode, Des::Padding padding, std::span<const std::uint8_t> tail,
                                 const std::string& input, DerivedKey& derived, const std::optional<Des::Block>& given_iv) {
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
    std::size_t longest = 0;
    for (const Des::Algorithm algorithm : ciphers) longest = std::max(longest, Des::KeyLength(algorithm));
    std::vector<FoundKey> best;  // the pairs whose padding checks over the most bytes
    std::size_t best_bytes = 0;
    std::array<std::uint8_t, B> plain{};
    for (const Derivation& candidate : candidates) {
        DerivedKey material;
        Derive(candidate, passphrase, salt, iterations, longest, material);
        for (const Des::Algorithm algorithm : ciphers) {
            DerivedKey key;
            TakeShorterKey(material, Des::KeyLength(algorithm), key);
            if (given_iv) key.iv = *given_iv;
            const std::span<const std::uint8_t> iv = mode == Des::Mode::Ecb ? std::span<const std::uint8_t>()
                                                     : chained              ? tail.subspan(tail.size() - 2 * B, B)
                                                                            : std::span<const std::uint8_t>(key.iv);
            std::size_t data = 0;
            try {  // the whole last block, then its padding's check
                Des::Cipher cipher(algorithm, mode, Des::Direction::Decrypt, Des::Padding::None, key.Key(), iv);
                (void)cipher.Finish(last, plain);
                data = Des::DataInFinalBlock(padding, plain);
            } catch (const Des::Error& error) {
                if (error.code() != Des::ErrorCode::BadPadding) throw;
                continue;
            }
            // A block whose count alone is checked cannot show the cipher: des is taken for it.
            const bool every_byte = HoldsToEveryPaddingByte(padding, plain, data);
            if (!every_byte && ciphers.size() > 1 && algorithm != Des::Algorithm::Des) continue;
            const std::size_t checked = every_byte ? B - data : 1;
            if (checked < best_bytes) continue;
            if (checked > best_bytes) best.clear();
            best_bytes = checked;
            best.push_back({algorithm, candidate, !every_byte && ciphers.size() > 1});
            if (best.size() == 1) {
                derived.key = key.key;
                derived.key_length = key.key_length;
                derived.iv = key.iv;
            }
        }
    }
    Des::SecureWipe(plain);
    if (best.size() == 1) return best.front();
    Des::SecureWipe(derived.key);
    Des::SecureWipe(derived.iv);

    const bool several_ciphers = ciphers.size() > 1;
    std::string names;
    for (const Derivation& candidate : candidates) names += (names.empty() ? "" : ", ") + DerivationName(candidate);
    if (best.empty() && !several_ciphers)
        throw Failure(ExitBadCiphertext, input + ": the padding checks under none of the derivations tried (" + names +
                                             "): wrong passphrase, mode or padding, or give --kdf and --md (and --iter)");
    if (best.empty()) {
        std::string cipher_names;
        for (const Des::Algorithm algorithm : ciphers)
            cipher_names += (cipher_names.empty() ? "" : ", ") + std::string(Des::Name(algorithm));
        throw Failure(ExitBadCiphertext, input + ": the padding checks under none of the ciphers (" + cipher_names +
                                             ") and derivations (" + names + ") tried: wrong passphrase, mode or "
                                             "padding, or give --cipher, --kdf and --md (and --iter)");
    }
    bool ciphers_differ = false, derivations_differ = false;
    for (const FoundKey& pair : best) {
        ciphers_differ = ciphers_differ || pair.algorithm != best.front().algorithm;
        derivations_differ = derivations_differ || !(pair.derivation == best.front().derivation);
    }
    std::string tied, fixes;
    for (const FoundKey& pair : best) {
        tied += (tied.empty() ? "" : ", ") + PairName(pair, several_ciphers);
        fixes += (fixes.empty() ? "" : " or ") + OptionsFor(pair, ciphers_differ, derivations_differ);
    }
    if (!several_ciphers)
        throw Failure(ExitBadCiphertext, input + ": the padding checks under more than one of the derivations tried (" +
                                             tied + "): give " + fixes);
    throw Failure(ExitBadCiphertext, input + ": the padding checks under more than one of the ciphers and derivations "
                                             "tried (" + tied + "): give " + fixes);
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

void ReplaySource::Note(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, first_.size() - first_size_);
    std::memcpy(first_.data() + first_size_, data, n);
    first_size_ += n;
}

std::size_t ReplaySource::Peek(std::uint8_t* data, std::size_t size) {
    const std::size_t n = ReadFull(in_, data, size);
    Note(data, n);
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
    const std::size_t n = in_.Read(data, size);
    Note(data, n);
    return n;
}

}  // namespace Vdes
