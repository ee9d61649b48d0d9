// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/openssl_passphrase.h"

#include <algorithm>

#include "des/secure_wipe.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

// The library's names, which are literals: their data ends in a NUL.
const char* KdfName(Kdf kdf) { return Des::Name(kdf).data(); }

const char* DigestName(Digest digest) { return Des::Name(digest).data(); }

std::string DerivationName(const Derivation& derivation) {
    if (derivation.kdf == Kdf::Pbes1) return std::string("pbes1-") + DigestName(derivation.digest);
    if (derivation.kdf == Kdf::Pkcs12 || derivation.kdf == Kdf::JavaTripleDes) return KdfName(derivation.kdf);
    return std::string(KdfName(derivation.kdf)) + " " + DigestName(derivation.digest);
}

Salt RandomSalt() {
    try {
        return Des::RandomSalt();
    } catch (const Des::Error& error) {
        throw Failure(ExitIo, error.what());
    }
}

Header MakeHeader(const Salt& salt) { return Des::MakeSaltedHeader(salt); }

std::optional<Salt> ReadHeader(std::span<const std::uint8_t, HeaderSize> bytes) {
    if (!Des::HasSaltedHeader(bytes)) return std::nullopt;
    return Des::ReadSaltedHeader(bytes);
}

DerivedKey::~DerivedKey() {
    Des::SecureWipe(key);
    Des::SecureWipe(iv);
}

void Derive(const Derivation& derivation, std::string_view passphrase, std::span<const std::uint8_t> salt, int iterations,
            std::size_t key_length, DerivedKey& out) {
    if (iterations < 1) throw Failure(ExitUsage, "--iter must be 1 or more");
    const Des::Algorithm algorithm = key_length == 24 ? Des::Algorithm::DesEde3
                                   : key_length == 16 ? Des::Algorithm::DesEde
                                                      : Des::Algorithm::Des;
    if (derivation.kdf == Kdf::Pbes1 && algorithm != Des::Algorithm::Des)
        throw Failure(ExitUsage, "--kdf " + DerivationName(derivation) + " derives a single DES key only");
    // openssl enc's evp runs the digest once per block.
    const std::uint32_t count = derivation.kdf == Kdf::Evp ? 1 : static_cast<std::uint32_t>(iterations);
    try {
        const Des::DerivedKey derived =
            Des::DeriveKey({derivation.kdf, derivation.digest, count}, passphrase, Des::ByteView(salt), algorithm);
        std::copy(derived.Key().begin(), derived.Key().end(), out.key.begin());
        out.key_length = key_length;
        std::copy(derived.Iv().begin(), derived.Iv().end(), out.iv.begin());
    } catch (const Des::Error& error) {
        throw Failure(error.code() == Des::ErrorCode::Unsupported ? ExitIo : ExitUsage,
                      "the " + DerivationName(derivation) + " key derivation: " + error.what());
    }
}

}  // namespace Vdes
