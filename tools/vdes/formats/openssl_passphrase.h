// SPDX-License-Identifier: MIT
// Keys derived from a passphrase as other tools derive them, and the passphrase format of `openssl
// enc -pass`: the tool's names and failures over the library's derivations (des/passphrase.h).
//   evp        EVP_BytesToKey, one round of the digest (openssl enc -md md5|sha1|sha256|sha512)
//   pbkdf2     PBKDF2-HMAC of the digest with an iteration count (openssl enc -pbkdf2 [-iter N] -md)
//   pbes1-md5  PKCS #5 v1.5 PBES1 with MD5 (Java's PBEWithMD5AndDES); single DES only
// Each derivation gives the key of the cipher (8, 16 or 24 bytes), then the IV.
//
//   DerivedKey derived;
//   Derive({Kdf::Pbkdf2, Digest::Sha256}, passphrase, RandomSalt(), 10000, 8, derived);
//   Des::Cipher cipher("des-cbc", Des::Direction::Encrypt, Des::Padding::Pkcs7, derived.Key(), derived.iv);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "des/cipher.h"
#include "des/passphrase.h"

namespace Vdes {

using Kdf = Des::Kdf;
using Digest = Des::Digest;

struct Derivation {
    Kdf kdf = Kdf::Pbkdf2;
    Digest digest = Digest::Sha256;
    friend bool operator==(const Derivation&, const Derivation&) = default;
};

inline constexpr int DefaultPbkdf2Iterations = 10000;  // openssl enc's

// "evp", "pbkdf2", "pbes1-md5"; "md5", "sha1", "sha256", "sha512".
const char* KdfName(Kdf kdf);
const char* DigestName(Digest digest);
// "pbkdf2 sha256", "evp md5", "pbes1-md5": the derivation as messages name it.
std::string DerivationName(const Derivation& derivation);

using Salt = Des::Salt;                   // a header's
using SaltBytes = std::vector<std::uint8_t>;  // --salt-hex: 1 to 64 bytes for pbkdf2, 8 otherwise
inline constexpr std::size_t HeaderSize = Des::kSaltedHeaderSize;
using Header = Des::SaltedHeader;

// A fresh salt; throws Failure(ExitIo) if there is no random one.
Salt RandomSalt();

Header MakeHeader(const Salt& salt);
// The salt of a header; nothing when the bytes do not start with "Salted__".
std::optional<Salt> ReadHeader(std::span<const std::uint8_t, HeaderSize> bytes);

// A derived key and IV, wiped when it goes away.
struct DerivedKey {
    std::array<std::uint8_t, 24> key{};
    std::size_t key_length = 8;
    Des::Block iv{};
    DerivedKey() = default;
    ~DerivedKey();
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    std::span<const std::uint8_t> Key() const noexcept { return std::span(key).first(key_length); }
};

// The key of `key_length` bytes (8, 16 or 24) and the IV. Throws Failure(ExitUsage) for an
// iteration count below 1 and for pbes1 with a key longer than 8 bytes, Failure(ExitIo) when
// the derivation fails in libcrypto.
void Derive(const Derivation& derivation, std::string_view passphrase, std::span<const std::uint8_t> salt, int iterations,
            std::size_t key_length, DerivedKey& out);

}  // namespace Vdes
