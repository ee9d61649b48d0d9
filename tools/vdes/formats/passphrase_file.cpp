#include "tools/vdes/formats/passphrase_file.h"

#include <algorithm>
#include <cstring>

#include "des/wipe.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

void StartPassphraseEncryption(Des::TDES& des, std::string_view passphrase, const PassphraseChoices& choices,
                               ByteSink& out) {
    const Salt salt = choices.salt ? *choices.salt : RandomSalt();
    LoadPassphraseKey(des, passphrase, choices.kdf.value_or(Kdf::Pbkdf2), salt, choices.iterations);
    const Header header = MakeHeader(salt);
    out.Write(header.data(), header.size());
}

Salt ReadSalt(ReplaySource& in, const PassphraseChoices& choices) {
    Header bytes{};
    const std::size_t n = in.Peek(bytes.data(), bytes.size());
    const std::optional<Salt> salt = n == bytes.size() ? ReadHeader(bytes) : std::nullopt;
    if (salt) {
        if (choices.salt && *choices.salt != *salt)
            throw Failure(ExitBadCiphertext, in.Name() + ": the salt in its header is not the one of --salt-hex");
        return *salt;
    }
    if (!choices.salt)
        throw Failure(ExitBadCiphertext, in.Name() + ": not an openssl passphrase file (it does not start with "
                                                     "\"Salted__\"): for one made with openssl enc -S, give --salt-hex");
    in.Replay();
    return *choices.salt;
}

void LoadPassphraseKey(Des::TDES& des, std::string_view passphrase, Kdf kdf, const Salt& salt, int iterations) {
    DerivedKey derived;
    Derive(kdf, passphrase, salt, iterations, derived);
    derived.LoadInto(des);
}

Kdf FindKdf(std::string_view passphrase, const Salt& salt, int iterations, Des::TCipherMode mode,
            const PaddingScheme& padding, std::span<const std::uint8_t> tail, const std::string& input) {
    constexpr std::size_t B = PaddingScheme::BlockSize;
    if (tail.empty() || tail.size() % B != 0)
        throw Failure(ExitBadCiphertext, input + ": not a ciphertext of this format (not a whole number of blocks)");
    // In CBC the last block is deciphered against the one before it, or the derived IV when it is
    // the only one.
    const bool chained = mode == Des::CBC && tail.size() > B;
    Des::TBlock last{};
    std::copy_n(tail.end() - B, B, last.begin());
    std::optional<Kdf> found;
    int checked = 0;
    for (const Kdf kdf : AllKdfs) {
        Des::TDES des(nullptr);
        des.SetCipherMode(mode);
        LoadPassphraseKey(des, passphrase, kdf, salt, iterations);
        if (chained) des.LoadIVByte(tail.subspan(tail.size() - 2 * B, B), 8);
        Des::TBlock plain{};
        des.DecryptBlock(last, plain);
        des.Burn();
        if (padding.DataInLastBlock(plain)) {
            found = kdf;
            ++checked;
        }
        Des::detail::SecureWipe(plain);
    }
    if (checked == 1) return *found;
    if (checked == 0)
        throw Failure(ExitBadCiphertext, input + ": the padding checks under no key derivation: wrong passphrase, mode "
                                                 "or padding, or give --kdf pbkdf2|sha256|md5 (and --iter)");
    throw Failure(ExitBadCiphertext, input + ": the padding checks under more than one key derivation: give --kdf "
                                             "pbkdf2|sha256|md5");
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
