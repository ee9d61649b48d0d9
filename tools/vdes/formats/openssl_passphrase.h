// SPDX-License-Identifier: MIT
// Keys derived from a passphrase, as other tools derive them:
//   evp     EVP_BytesToKey, one round of the digest (openssl enc -md md5|sha1|sha256|sha512)
//   pbkdf2  PBKDF2-HMAC of the digest with an iteration count (openssl enc -pbkdf2 [-iter N] -md)
//   pbes1   PKCS #5 v1.5 PBES1 with MD5: the digest of passphrase and salt, digested again
//           count - 1 times; the key is its first 8 bytes and the IV its last 8 (Java's
//           PBEWithMD5AndDES); single DES only
// and the passphrase format of `openssl enc -pass`: the 8 bytes "Salted__", an 8-byte salt, then
// the ciphertext. Each derivation gives the key of the cipher (8, 16 or 24 bytes), then the IV.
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

#include "des/des.h"

namespace Vdes {

enum class Kdf { Evp, Pbkdf2, Pbes1 };
enum class Digest { Md5, Sha1, Sha256, Sha512 };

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

using Salt = std::array<std::uint8_t, 8>;
inline constexpr std::size_t HeaderSize = 16;
using Header = std::array<std::uint8_t, HeaderSize>;

// A fresh salt from libcrypto's RAND_bytes; throws Failure(ExitIo) if it fails.
Salt RandomSalt();

Header MakeHeader(const Salt& salt);
// The salt of a header; nothing when the bytes do not start with "Salted__".
std::optional<Salt> ReadHeader(std::span<const std::uint8_t, HeaderSize> bytes);

// A derived key and IV, wiped when it goes away.
struct DerivedKey {
    std::array<std::uint8_t, 24> key{};
    std::size_t key_length = 8;
    Des::TBlock iv{};
    DerivedKey() = default;
    ~DerivedKey();
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    std::span<const std::uint8_t> Key() const noexcept { return std::span(key).first(key_length); }
};

// The key of `key_length` bytes (8, 16 or 24) and the IV. Throws Failure(ExitUsage) for an
// iteration count below 1 and for pbes1 with a key longer than 8 bytes, Failure(ExitIo) when
// libcrypto fails.
void Derive(const Derivation& derivation, std::string_view passphrase, const Salt& salt, int iterations,
            std::size_t key_length, DerivedKey& out);

}  // namespace Vdes
