// The passphrase format of `openssl enc -pass`: the 8 bytes "Salted__", an 8-byte salt, then the
// ciphertext under a key and IV derived from the passphrase and the salt. The derivations are
// libcrypto's own:
//   pbkdf2  PBKDF2-HMAC-SHA256 with an iteration count (openssl enc -pbkdf2 [-iter N])
//   sha256  EVP_BytesToKey, one round of SHA-256 (openssl enc -md sha256, the default of 1.1 on)
//   md5     EVP_BytesToKey, one round of MD5 (openssl enc -md md5, the default before 1.1)
// Each gives 16 bytes: the DES key, then the IV (unused in ECB, where openssl derives only the key,
// which is the same 8 bytes).
//
//   Salt salt = RandomSalt();
//   DerivedKey derived;
//   Derive(Kdf::Pbkdf2, passphrase, salt, 10000, derived);
//   derived.LoadInto(des);   // key and IV
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "des/des.h"

namespace Vdes {

enum class Kdf { Pbkdf2, Sha256, Md5 };

inline constexpr Kdf AllKdfs[] = {Kdf::Pbkdf2, Kdf::Sha256, Kdf::Md5};
inline constexpr int DefaultPbkdf2Iterations = 10000;  // openssl enc's

// "pbkdf2", "sha256" or "md5"; throws Failure(ExitUsage) for another name.
Kdf ParseKdf(const std::string& name);
const char* KdfName(Kdf kdf);

using Salt = std::array<std::uint8_t, 8>;
inline constexpr std::size_t HeaderSize = 16;
using Header = std::array<std::uint8_t, HeaderSize>;

// A fresh salt from libcrypto's RAND_bytes; throws Failure(ExitIo) if it fails.
Salt RandomSalt();
// 16 hex digits; throws Failure(ExitUsage) naming --salt-hex otherwise.
Salt ParseSaltHex(std::string_view hex);

Header MakeHeader(const Salt& salt);
// The salt of a header; nothing when the bytes do not start with "Salted__".
std::optional<Salt> ReadHeader(std::span<const std::uint8_t, HeaderSize> bytes);

// A derived key and IV, wiped when it goes away.
struct DerivedKey {
    Des::TBlock key{};
    Des::TBlock iv{};
    DerivedKey() = default;
    ~DerivedKey();
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    // Loads the key and the IV (which ECB ignores) into `des`.
    void LoadInto(Des::TDES& des) const;
};

// Throws Failure(ExitUsage) for an iteration count below 1, Failure(ExitIo) when libcrypto fails.
void Derive(Kdf kdf, std::string_view passphrase, const Salt& salt, int iterations, DerivedKey& out);

}  // namespace Vdes
