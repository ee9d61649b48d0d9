// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/openssl_passphrase.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "des/core/wipe.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

constexpr char Magic[] = "Salted__";
constexpr std::size_t MagicSize = sizeof Magic - 1;

const EVP_MD* DigestOf(Digest digest) {
    switch (digest) {
    case Digest::Md5: return EVP_md5();
    case Digest::Sha1: return EVP_sha1();
    case Digest::Sha256: return EVP_sha256();
    case Digest::Sha512: return EVP_sha512();
    }
    return nullptr;
}

// EVP_BytesToKey with one round (openssl enc's): D_i = digest(D_{i-1} || passphrase || salt),
// their concatenation cut to the key and IV. Written out, as libcrypto's call needs a cipher
// object only for the two lengths.
bool BytesToKey(const EVP_MD* md, std::string_view passphrase, const Salt& salt, std::span<std::uint8_t> out) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> block{};
    unsigned block_size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx != nullptr;
    for (std::size_t done = 0; ok && done < out.size();) {
        ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 && (done == 0 || EVP_DigestUpdate(ctx, block.data(), block_size) == 1) &&
             EVP_DigestUpdate(ctx, passphrase.data(), passphrase.size()) == 1 &&
             EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 && EVP_DigestFinal_ex(ctx, block.data(), &block_size) == 1;
        const std::size_t n = std::min<std::size_t>(block_size, out.size() - done);
        if (ok) std::copy_n(block.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    EVP_MD_CTX_free(ctx);
    Des::detail::SecureWipe(block);
    return ok;
}

// PBES1: T_1 = MD5(passphrase || salt), T_i = MD5(T_{i-1}); the first 16 bytes of T_count.
bool Pbes1Md5(std::string_view passphrase, const Salt& salt, int iterations, std::span<std::uint8_t, 16> out) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned size = 0;
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx, passphrase.data(), passphrase.size()) == 1 &&
              EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 && EVP_DigestFinal_ex(ctx, out.data(), &size) == 1;
    for (int i = 1; ok && i < iterations; ++i)
        ok = EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1 && EVP_DigestUpdate(ctx, out.data(), out.size()) == 1 &&
             EVP_DigestFinal_ex(ctx, out.data(), &size) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

}  // namespace

const char* KdfName(Kdf kdf) {
    switch (kdf) {
    case Kdf::Evp: return "evp";
    case Kdf::Pbkdf2: return "pbkdf2";
    case Kdf::Pbes1: return "pbes1-md5";
    }
    return "?";
}

const char* DigestName(Digest digest) {
    switch (digest) {
    case Digest::Md5: return "md5";
    case Digest::Sha1: return "sha1";
    case Digest::Sha256: return "sha256";
    case Digest::Sha512: return "sha512";
    }
    return "?";
}

std::string DerivationName(const Derivation& derivation) {
    if (derivation.kdf == Kdf::Pbes1) return KdfName(derivation.kdf);
    return std::string(KdfName(derivation.kdf)) + " " + DigestName(derivation.digest);
}

Salt RandomSalt() {
    Salt salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw Failure(ExitIo, "no random salt (libcrypto's RAND_bytes failed)");
    return salt;
}

Header MakeHeader(const Salt& salt) {
    Header header{};
    std::memcpy(header.data(), Magic, MagicSize);
    std::copy(salt.begin(), salt.end(), header.begin() + MagicSize);
    return header;
}

std::optional<Salt> ReadHeader(std::span<const std::uint8_t, HeaderSize> bytes) {
    if (std::memcmp(bytes.data(), Magic, MagicSize) != 0) return std::nullopt;
    Salt salt{};
    std::copy(bytes.begin() + MagicSize, bytes.end(), salt.begin());
    return salt;
}

DerivedKey::~DerivedKey() {
    Des::detail::SecureWipe(key);
    Des::detail::SecureWipe(iv);
}

void Derive(const Derivation& derivation, std::string_view passphrase, const Salt& salt, int iterations,
            std::size_t key_length, DerivedKey& out) {
    std::array<std::uint8_t, 32> bytes{};  // the key, then the IV
    const std::span<std::uint8_t> wanted = std::span(bytes).first(key_length + 8);
    bool ok = false;
    switch (derivation.kdf) {
    case Kdf::Pbkdf2:
        if (iterations < 1) throw Failure(ExitUsage, "--iter must be 1 or more");
        ok = PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                               static_cast<int>(salt.size()), iterations, DigestOf(derivation.digest),
                               static_cast<int>(wanted.size()), wanted.data()) == 1;
        break;
    case Kdf::Evp: ok = BytesToKey(DigestOf(derivation.digest), passphrase, salt, wanted); break;
    case Kdf::Pbes1:
        if (iterations < 1) throw Failure(ExitUsage, "--iter must be 1 or more");
        if (key_length != 8) throw Failure(ExitUsage, "--kdf pbes1-md5 derives a single DES key only");
        ok = Pbes1Md5(passphrase, salt, iterations, std::span(bytes).first<16>());
        break;
    }
    if (!ok) {
        Des::detail::SecureWipe(bytes);
        throw Failure(ExitIo, "the " + DerivationName(derivation) + " key derivation failed in libcrypto");
    }
    std::copy_n(bytes.begin(), key_length, out.key.begin());
    out.key_length = key_length;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(key_length), 8, out.iv.begin());
    Des::detail::SecureWipe(bytes);
}

}  // namespace Vdes
