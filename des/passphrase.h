// SPDX-License-Identifier: MIT
// Des passphrase API: the key and IV of a cipher derived from a passphrase as other tools derive
// them, and openssl enc's passphrase format ("Salted__", an 8-byte salt, then the ciphertext).
// In the library libvaro_des_passphrase (CMake VaroDES::des_passphrase, pkg-config
// varo-des-passphrase), which computes the digests with OpenSSL's libcrypto; libvaro_des itself
// does not link libcrypto.
//
//   #include "des/passphrase.h"
//
//   // A file of `openssl enc -des-ede3-cbc -pbkdf2 -pass ...` (PBKDF2-HMAC-SHA256, 10000 rounds):
//   Des::SecureBytes plain = Des::DecryptSalted("des-ede3-cbc", Des::Derivation::Pbkdf2(),
//                                                        passphrase, file);
//   // or step by step:
//   const Des::Salt salt = Des::ReadSaltedHeader(file);
//   const Des::DerivedKey derived = Des::DeriveKey(Des::Derivation::Pbkdf2(), passphrase, salt,
//                                                  Des::Algorithm::DesEde3);
//   Des::Cipher dec("des-ede3-cbc", Des::Direction::Decrypt, Des::Padding::Pkcs7, derived.Key(),
//                   derived.Iv());
//   plain = dec.Finish(Des::ByteView(file.data() + Des::kSaltedHeaderSize,
//                                    file.size() - Des::kSaltedHeaderSize));
//
// The derivations, each giving the bytes of the key (8, 16 or 24, as the cipher takes), then the
// 8 bytes of the IV:
//   Evp     EVP_BytesToKey: D_1 = H^c(passphrase || salt), D_i = H^c(D_{i-1} || passphrase || salt)
//           (H^c: the digest applied c = iterations times), their concatenation. openssl enc
//           without -pbkdf2 (c = 1; -md md5, sha1, sha256 (the default since OpenSSL 1.1.0),
//           sha512); any salt length, none included (openssl enc -nosalt).
//   Pbkdf2  PBKDF2-HMAC of the digest (RFC 8018 section 5.2): openssl enc -pbkdf2 [-iter N] [-md];
//           a salt of 1 to 64 bytes.
//   Pbes1   PBKDF1 of PKCS #5 v1.5 (RFC 8018 section 5.1) with MD5 or SHA-1: T_1 = H(passphrase
//           || salt), T_i = H(T_{i-1}); the key is T's first 8 bytes and the IV its next 8 (Java's
//           PBEWithMD5AndDES, PBEWithSHA1AndDES). Single DES only; an 8-byte salt.
//   Pkcs12  the PKCS #12 key derivation (RFC 7292 appendix B) with the digest, the passphrase as a
//           BMPString (from UTF-8, with its closing NUL), ID 1 for the key and ID 2 for the IV:
//           PKCS#12 files and `openssl pkcs8 -v1 PBE-SHA1-3DES` / PBE-SHA1-2DES; any salt.
//   JavaTripleDes  Java's PBEWithMD5AndTripleDES (JCEKS keystores): each half of the 8-byte salt
//           digested with the passphrase (MD5, `iterations` rounds of H(previous || passphrase)),
//           the two digests the 24-byte key and the IV; when the halves are equal the first is
//           reversed first, as the JDK does. Three-key Triple DES only; MD5 only.
// The passphrase is taken as the bytes given (openssl's rule: no character set is applied).
//
// Errors: as in des/cipher.h, every failure throws Des::Error with an ErrorCode:
//   SaltLength      a salt the derivation does not take (above), or a header's not of 8 bytes
//   IterationCount  an iteration count of 0 or above kMaxIterations
//   Unsupported     a derivation that cannot give the cipher's key (Pbes1 with Triple DES, a
//                   digest it does not take), or one that libcrypto refuses (MD5 under a FIPS
//                   provider)
//   NoHeader        bytes that do not begin with a "Salted__" header
//   NoRandom        no random salt from libcrypto
// and Des::Cipher's own errors for the ciphertext (BadPadding for a wrong passphrase, most of the
// time). Every copy of a derived key this library makes is wiped when it is no longer used.
#pragma once

#include "des/requires_cxx20.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "des/cipher.h"
#include "des/export.h"

namespace Des {

enum class Kdf : std::uint8_t { Evp, Pbkdf2, Pbes1, Pkcs12, JavaTripleDes };
enum class Digest : std::uint8_t { Md5, Sha1, Sha256, Sha512 };

inline constexpr std::uint32_t kMaxIterations = 0x7FFFFFFF;

// A derivation and its parameters. The factories give the defaults of openssl enc.
struct Derivation {
    Kdf kdf = Kdf::Pbkdf2;
    Digest digest = Digest::Sha256;
    std::uint32_t iterations = 10000;

    [[nodiscard]] static constexpr Derivation Pbkdf2(Digest digest = Digest::Sha256, std::uint32_t iterations = 10000) {
        return {Kdf::Pbkdf2, digest, iterations};
    }
    [[nodiscard]] static constexpr Derivation Evp(Digest digest = Digest::Sha256, std::uint32_t iterations = 1) {
        return {Kdf::Evp, digest, iterations};
    }
    [[nodiscard]] static constexpr Derivation Pbes1(Digest digest, std::uint32_t iterations) {
        return {Kdf::Pbes1, digest, iterations};
    }
    [[nodiscard]] static constexpr Derivation Pkcs12(Digest digest, std::uint32_t iterations) {
        return {Kdf::Pkcs12, digest, iterations};
    }
    friend bool operator==(const Derivation&, const Derivation&) = default;
};

// "evp", "pbkdf2", "pbes1", "pkcs12", "java-3des"; "md5", "sha1", "sha256", "sha512".
[[nodiscard]] VARO_DES_API std::string_view Name(Kdf kdf);
[[nodiscard]] VARO_DES_API std::string_view Name(Digest digest);
// A digest by its name above (any case); ErrorCode::UnknownName for anything else.
[[nodiscard]] VARO_DES_API Digest DigestNamed(std::string_view name);

class DerivedKey;

// The key of `algorithm` and the IV that `derivation` derives from `passphrase` and `salt`.
[[nodiscard]] VARO_DES_API DerivedKey DeriveKey(const Derivation& derivation, ByteView passphrase, ByteView salt,
                                                Algorithm algorithm);

// A derived key and its IV. Not copyable; the bytes are wiped when it goes away.
class VARO_DES_API DerivedKey {
public:
    DerivedKey() noexcept = default;
    DerivedKey(DerivedKey&& other) noexcept;
    DerivedKey& operator=(DerivedKey&& other) noexcept;
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    ~DerivedKey();

    // The key (8, 16 or 24 bytes) and the IV (8 bytes).
    [[nodiscard]] std::span<const std::uint8_t> Key() const noexcept { return std::span(bytes_).first(key_length_); }
    [[nodiscard]] std::span<const std::uint8_t, kIvSize> Iv() const noexcept {
        return std::span(bytes_).subspan(key_length_).first<kIvSize>();
    }

private:
    friend DerivedKey DeriveKey(const Derivation&, ByteView, ByteView, Algorithm);
    std::array<std::uint8_t, 24 + kIvSize> bytes_{};
    std::size_t key_length_ = 0;
};

// --- openssl enc's passphrase format ------------------------------------------------------------
inline constexpr std::size_t kSaltSize = 8;
inline constexpr std::size_t kSaltedHeaderSize = 16;
using Salt = std::array<std::uint8_t, kSaltSize>;
using SaltedHeader = std::array<std::uint8_t, kSaltedHeaderSize>;

// 8 random bytes from libcrypto's generator; ErrorCode::NoRandom when it fails.
[[nodiscard]] VARO_DES_API Salt RandomSalt();
// "Salted__" and the salt (ErrorCode::SaltLength for a salt not of 8 bytes).
[[nodiscard]] VARO_DES_API SaltedHeader MakeSaltedHeader(ByteView salt);
// Whether `bytes` begin with a header (16 bytes or more, the first 8 "Salted__").
[[nodiscard]] VARO_DES_API bool HasSaltedHeader(ByteView bytes) noexcept;
// The salt of the header `bytes` begin with; ErrorCode::NoHeader when they begin with none.
[[nodiscard]] VARO_DES_API Salt ReadSaltedHeader(ByteView bytes);

// A whole message in openssl enc's format: the header, then the ciphertext under the key and IV
// that `derivation` derives from `passphrase` and the salt (a fresh random one unless given).
// The cipher by name as Des::CipherNamed reads it ("des-ede3-cbc", "des-cbc", ...).
[[nodiscard]] VARO_DES_API std::vector<std::uint8_t> EncryptSalted(std::string_view cipher, const Derivation& derivation,
                                                                   ByteView passphrase, ByteView plaintext,
                                                                   Padding padding = Padding::Pkcs7, ByteView salt = {});
// The plaintext of a whole message in that format (ErrorCode::NoHeader, then Cipher's errors), in
// memory that is wiped when freed.
[[nodiscard]] VARO_DES_API SecureBytes DecryptSalted(std::string_view cipher, const Derivation& derivation,
                                                  ByteView passphrase, ByteView message, Padding padding = Padding::Pkcs7);

}  // namespace Des
