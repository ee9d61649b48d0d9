// SPDX-License-Identifier: MIT
// Keys from passphrases (des/passphrase.h): the derivations over libcrypto's digests, and openssl
// enc's "Salted__" header.
#include "des/passphrase.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>

#include "des/core/wipe.h"

namespace Des {

namespace {

constexpr char kMagic[] = "Salted__";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;

struct DigestRow {
    Digest digest;
    std::string_view name;
};
constexpr DigestRow kDigests[] = {
    {Digest::Md5, "md5"}, {Digest::Sha1, "sha1"}, {Digest::Sha256, "sha256"}, {Digest::Sha512, "sha512"}};

[[noreturn]] void Fail(ErrorCode code, const std::string& message) { throw Error(code, message); }

const EVP_MD* DigestOf(Digest digest) {
    switch (digest) {
    case Digest::Md5: return EVP_md5();
    case Digest::Sha1: return EVP_sha1();
    case Digest::Sha256: return EVP_sha256();
    case Digest::Sha512: return EVP_sha512();
    }
    Fail(ErrorCode::UnknownName, "no digest of value " + std::to_string(static_cast<unsigned>(digest)));
}

std::string Describe(const Derivation& derivation) {
    return std::string(Name(derivation.kdf)) + " " + std::string(Name(derivation.digest));
}

struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// One digest context; each step reports whether libcrypto did it.
class Hasher {
public:
    explicit Hasher(const EVP_MD* md) : md_(md), ctx_(EVP_MD_CTX_new()) {}
    bool Start() { return ctx_ != nullptr && EVP_DigestInit_ex(ctx_.get(), md_, nullptr) == 1; }
    bool Add(const void* data, std::size_t size) { return size == 0 || EVP_DigestUpdate(ctx_.get(), data, size) == 1; }
    bool End(std::uint8_t* out) { return EVP_DigestFinal_ex(ctx_.get(), out, nullptr) == 1; }
    std::size_t Size() const { return static_cast<std::size_t>(EVP_MD_get_size(md_)); }

private:
    const EVP_MD* md_;
    Context ctx_;
};

// EVP_BytesToKey: D_i = H^count(D_{i-1} || passphrase || salt), concatenated. Written out, as
// libcrypto's call wants a cipher object only for the two lengths and an 8-byte salt.
bool BytesToKey(const EVP_MD* md, ByteView passphrase, ByteView salt, std::uint32_t count, std::span<std::uint8_t> out) {
    Hasher h(md);
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> block{};
    const std::size_t size = h.Size();
    bool ok = true;
    for (std::size_t done = 0; ok && done < out.size();) {
        ok = h.Start() && (done == 0 || h.Add(block.data(), size)) && h.Add(passphrase.data(), passphrase.size()) &&
             h.Add(salt.data(), salt.size()) && h.End(block.data());
        for (std::uint32_t i = 1; ok && i < count; ++i) ok = h.Start() && h.Add(block.data(), size) && h.End(block.data());
        const std::size_t n = std::min(size, out.size() - done);
        if (ok) std::copy_n(block.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    detail::SecureWipe(block);
    return ok;
}

// PBKDF1: T_1 = H(passphrase || salt), T_i = H(T_{i-1}); the first 16 bytes of T_count.
bool Pbkdf1(const EVP_MD* md, ByteView passphrase, ByteView salt, std::uint32_t count, std::span<std::uint8_t, 16> out) {
    Hasher h(md);
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> t{};
    const std::size_t size = h.Size();
    bool ok = h.Start() && h.Add(passphrase.data(), passphrase.size()) && h.Add(salt.data(), salt.size()) && h.End(t.data());
    for (std::uint32_t i = 1; ok && i < count; ++i) ok = h.Start() && h.Add(t.data(), size) && h.End(t.data());
    if (ok) std::copy_n(t.begin(), out.size(), out.begin());
    detail::SecureWipe(t);
    return ok;
}

// Java's PBEWithMD5AndTripleDES (the JDK's PBES1Core): each salt half h gives 16 bytes,
// T_1 = MD5(h || passphrase), T_i = MD5(T_{i-1} || passphrase); the 32 bytes are key and IV.
// Equal halves: the first is reversed first, as the JDK does (and Java's ciphertexts show).
bool JavaTripleDes(ByteView passphrase, ByteView salt, std::uint32_t count, std::span<std::uint8_t, 32> out) {
    std::array<std::uint8_t, kSaltSize> s{};
    std::memcpy(s.data(), salt.data(), kSaltSize);
    if (std::memcmp(s.data(), s.data() + 4, 4) == 0) std::reverse(s.begin(), s.begin() + 4);
    Hasher h(EVP_md5());
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> t{};
    bool ok = true;
    for (std::size_t half = 0; ok && half < 2; ++half) {
        std::size_t size = 4;
        std::memcpy(t.data(), s.data() + 4 * half, 4);
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            ok = h.Start() && h.Add(t.data(), size) && h.Add(passphrase.data(), passphrase.size()) && h.End(t.data());
            size = 16;
        }
        if (ok) std::copy_n(t.begin(), 16, out.begin() + static_cast<std::ptrdiff_t>(16 * half));
    }
    detail::SecureWipe(t);
    return ok;
}

void CheckArguments(const Derivation& derivation, ByteView salt, Algorithm algorithm) {
    (void)DigestOf(derivation.digest);
    if (derivation.iterations < 1 || derivation.iterations > kMaxIterations)
        Fail(ErrorCode::IterationCount, Describe(derivation) + ": the iteration count " +
                                            std::to_string(derivation.iterations) + " is not in 1.." +
                                            std::to_string(kMaxIterations));
    switch (derivation.kdf) {
    case Kdf::Evp: break;
    case Kdf::Pbkdf2:
        if (salt.empty()) Fail(ErrorCode::SaltLength, "pbkdf2 takes a salt of 1 byte or more, not none");
        if (salt.size() > INT_MAX) Fail(ErrorCode::SaltLength, "pbkdf2: a salt too long for libcrypto");
        break;
    case Kdf::Pbes1:
        if (derivation.digest != Digest::Md5 && derivation.digest != Digest::Sha1)
            Fail(ErrorCode::Unsupported, "pbes1 derives with md5 or sha1 only, not " + std::string(Name(derivation.digest)));
        if (algorithm != Algorithm::Des)
            Fail(ErrorCode::Unsupported, "pbes1 derives a single DES key only, not one of " + std::string(Name(algorithm)));
        if (salt.size() != kSaltSize)
            Fail(ErrorCode::SaltLength, "pbes1 takes a salt of 8 bytes, not " + std::to_string(salt.size()));
        break;
    case Kdf::JavaTripleDes:
        if (derivation.digest != Digest::Md5)
            Fail(ErrorCode::Unsupported, "java-3des derives with md5 only, not " + std::string(Name(derivation.digest)));
        if (algorithm != Algorithm::DesEde3)
            Fail(ErrorCode::Unsupported, "java-3des derives a three-key Triple DES key only, not one of " +
                                             std::string(Name(algorithm)));
        if (salt.size() != kSaltSize)
            Fail(ErrorCode::SaltLength, "java-3des takes a salt of 8 bytes, not " + std::to_string(salt.size()));
        break;
    case Kdf::Pkcs12:
        if (salt.size() > INT_MAX) Fail(ErrorCode::SaltLength, "pkcs12: a salt too long for libcrypto");
        break;
    default: Fail(ErrorCode::UnknownName, "no key derivation of value " + std::to_string(static_cast<unsigned>(derivation.kdf)));
    }
}

}  // namespace

std::string_view Name(Kdf kdf) {
    switch (kdf) {
    case Kdf::Evp: return "evp";
    case Kdf::Pbkdf2: return "pbkdf2";
    case Kdf::Pbes1: return "pbes1";
    case Kdf::Pkcs12: return "pkcs12";
    case Kdf::JavaTripleDes: return "java-3des";
    }
    Fail(ErrorCode::UnknownName, "no key derivation of value " + std::to_string(static_cast<unsigned>(kdf)));
}

std::string_view Name(Digest digest) {
    for (const DigestRow& row : kDigests)
        if (row.digest == digest) return row.name;
    Fail(ErrorCode::UnknownName, "no digest of value " + std::to_string(static_cast<unsigned>(digest)));
}

Digest DigestNamed(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    for (const DigestRow& row : kDigests)
        if (row.name == lower) return row.digest;
    Fail(ErrorCode::UnknownName, "no digest named '" + std::string(name) + "': md5, sha1, sha256 or sha512");
}

DerivedKey::DerivedKey(DerivedKey&& other) noexcept : bytes_(other.bytes_), key_length_(other.key_length_) {
    detail::SecureWipe(other.bytes_);
    other.key_length_ = 0;
}

DerivedKey& DerivedKey::operator=(DerivedKey&& other) noexcept {
    if (this != &other) {
        bytes_ = other.bytes_;
        key_length_ = other.key_length_;
        detail::SecureWipe(other.bytes_);
        other.key_length_ = 0;
    }
    return *this;
}

DerivedKey::~DerivedKey() { detail::SecureWipe(bytes_); }

DerivedKey DeriveKey(const Derivation& derivation, ByteView passphrase, ByteView salt, Algorithm algorithm) {
    const std::size_t key_length = KeyLength(algorithm);
    CheckArguments(derivation, salt, algorithm);
    const EVP_MD* md = DigestOf(derivation.digest);
    DerivedKey out;
    const std::span<std::uint8_t> wanted = std::span(out.bytes_).first(key_length + kIvSize);
    bool ok = false;
    switch (derivation.kdf) {
    case Kdf::Evp: ok = BytesToKey(md, passphrase, salt, derivation.iterations, wanted); break;
    case Kdf::Pbkdf2:
        // libcrypto takes the passphrase as a C string when its pointer is null; an empty one is
        // given as a pointer to no bytes.
        ok = PKCS5_PBKDF2_HMAC(passphrase.empty() ? "" : reinterpret_cast<const char*>(passphrase.data()),
                               static_cast<int>(passphrase.size()), salt.data(), static_cast<int>(salt.size()),
                               static_cast<int>(derivation.iterations), md, static_cast<int>(wanted.size()),
                               wanted.data()) == 1;
        break;
    case Kdf::Pbes1: ok = Pbkdf1(md, passphrase, salt, derivation.iterations, wanted.first<16>()); break;
    case Kdf::JavaTripleDes: ok = JavaTripleDes(passphrase, salt, derivation.iterations, wanted.first<32>()); break;
    case Kdf::Pkcs12: {
        // libcrypto makes the BMPString of the UTF-8 passphrase; ID 1 gives the key, ID 2 the IV.
        // It takes a NUL-terminated copy, wiped after.
        std::vector<char> text(passphrase.size() + 1, '\0');
        if (!passphrase.empty()) std::memcpy(text.data(), passphrase.data(), passphrase.size());
        auto* salt_bytes = const_cast<unsigned char*>(salt.data());
        const int length = static_cast<int>(passphrase.size()), salt_length = static_cast<int>(salt.size());
        const int iterations = static_cast<int>(derivation.iterations);
        ok = PKCS12_key_gen_utf8(text.data(), length, salt_bytes, salt_length, 1, iterations, static_cast<int>(key_length),
                                 wanted.data(), md) == 1 &&
             PKCS12_key_gen_utf8(text.data(), length, salt_bytes, salt_length, 2, iterations, static_cast<int>(kIvSize),
                                 wanted.data() + key_length, md) == 1;
        detail::SecureWipe(text.data(), text.size());
        break;
    }
    }
    if (!ok) {
        detail::SecureWipe(out.bytes_);
        Fail(ErrorCode::Unsupported, "the " + Describe(derivation) + " key derivation failed in libcrypto (is " +
                                         std::string(Name(derivation.digest)) + " available to it?)");
    }
    out.key_length_ = key_length;
    return out;
}

Salt RandomSalt() {
    Salt salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        Fail(ErrorCode::NoRandom, "no random salt: libcrypto's RAND_bytes failed");
    return salt;
}

SaltedHeader MakeSaltedHeader(ByteView salt) {
    if (salt.size() != kSaltSize)
        Fail(ErrorCode::SaltLength, "a \"Salted__\" header holds a salt of 8 bytes, not " + std::to_string(salt.size()));
    SaltedHeader header{};
    std::memcpy(header.data(), kMagic, kMagicSize);
    std::memcpy(header.data() + kMagicSize, salt.data(), kSaltSize);
    return header;
}

bool HasSaltedHeader(ByteView bytes) noexcept {
    return bytes.size() >= kSaltedHeaderSize && std::memcmp(bytes.data(), kMagic, kMagicSize) == 0;
}

Salt ReadSaltedHeader(ByteView bytes) {
    if (!HasSaltedHeader(bytes))
        Fail(ErrorCode::NoHeader, bytes.size() < kSaltedHeaderSize
                                      ? "too short for openssl's passphrase format (" + std::to_string(bytes.size()) +
                                            " bytes; its header alone is 16)"
                                      : std::string("not openssl's passphrase format: it does not begin with \"Salted__\""));
    Salt salt{};
    std::memcpy(salt.data(), bytes.data() + kMagicSize, kSaltSize);
    return salt;
}

std::vector<std::uint8_t> EncryptSalted(std::string_view cipher, const Derivation& derivation, ByteView passphrase,
                                        ByteView plaintext, Padding padding, ByteView salt) {
    const CipherSpec spec = CipherNamed(cipher);
    const Salt fresh = salt.empty() ? RandomSalt() : Salt{};
    const ByteView used = salt.empty() ? ByteView(fresh) : salt;
    const SaltedHeader header = MakeSaltedHeader(used);
    const DerivedKey derived = DeriveKey(derivation, passphrase, used, spec.algorithm);
    Cipher enc(spec, Direction::Encrypt, padding, derived.Key(), IvLength(spec.mode) == 0 ? ByteView() : ByteView(derived.Iv()));
    std::vector<std::uint8_t> out(kSaltedHeaderSize + enc.FinishSize(plaintext.size()));
    std::copy(header.begin(), header.end(), out.begin());
    const std::size_t n = enc.Finish(plaintext, std::span(out).subspan(kSaltedHeaderSize));
    out.resize(kSaltedHeaderSize + n);
    return out;
}

SecureBytes DecryptSalted(std::string_view cipher, const Derivation& derivation, ByteView passphrase, ByteView message,
                          Padding padding) {
    const CipherSpec spec = CipherNamed(cipher);
    const Salt salt = ReadSaltedHeader(message);
    const DerivedKey derived = DeriveKey(derivation, passphrase, salt, spec.algorithm);
    Cipher dec(spec, Direction::Decrypt, padding, derived.Key(), IvLength(spec.mode) == 0 ? ByteView() : ByteView(derived.Iv()));
    return dec.Finish(ByteView(message.data() + kSaltedHeaderSize, message.size() - kSaltedHeaderSize));
}

}  // namespace Des
