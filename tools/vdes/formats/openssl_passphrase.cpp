#include "tools/vdes/formats/openssl_passphrase.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "des/wipe.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

constexpr char Magic[] = "Salted__";
constexpr std::size_t MagicSize = sizeof Magic - 1;

}  // namespace

Kdf ParseKdf(const std::string& name) {
    for (const Kdf kdf : AllKdfs)
        if (name == KdfName(kdf)) return kdf;
    throw Failure(ExitUsage, "unknown --kdf '" + name + "': use pbkdf2, sha256 or md5");
}

const char* KdfName(Kdf kdf) {
    switch (kdf) {
    case Kdf::Pbkdf2: return "pbkdf2";
    case Kdf::Sha256: return "sha256";
    case Kdf::Md5: return "md5";
    }
    return "?";
}

Salt RandomSalt() {
    Salt salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw Failure(ExitIo, "no random salt (libcrypto's RAND_bytes failed)");
    return salt;
}

Salt ParseSaltHex(std::string_view hex) {
    Des::TBlock block{};
    if (!ParseHexBlock(hex, block)) throw Failure(ExitUsage, "--salt-hex: '" + std::string(hex) + "' is not 16 hex digits");
    return block;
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

void DerivedKey::LoadInto(Des::TDES& des) const {
    des.InitialiseByte(key, 8);
    des.LoadIVByte(iv, 8);
}

void Derive(Kdf kdf, std::string_view passphrase, const Salt& salt, int iterations, DerivedKey& out) {
    std::array<std::uint8_t, 16> bytes{};
    bool ok = false;
    if (kdf == Kdf::Pbkdf2) {
        if (iterations < 1) throw Failure(ExitUsage, "--iter must be 1 or more");
        ok = PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                               static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(bytes.size()),
                               bytes.data()) == 1;
    } else {
        // EVP_des_cbc only gives the lengths: 8 key bytes, 8 IV bytes.
        ok = EVP_BytesToKey(EVP_des_cbc(), kdf == Kdf::Md5 ? EVP_md5() : EVP_sha256(), salt.data(),
                            reinterpret_cast<const unsigned char*>(passphrase.data()), static_cast<int>(passphrase.size()),
                            1, bytes.data(), bytes.data() + 8) == 8;
    }
    if (!ok) {
        Des::detail::SecureWipe(bytes);
        throw Failure(ExitIo, std::string("the ") + KdfName(kdf) + " key derivation failed in libcrypto");
    }
    std::copy(bytes.begin(), bytes.begin() + 8, out.key.begin());
    std::copy(bytes.begin() + 8, bytes.end(), out.iv.begin());
    Des::detail::SecureWipe(bytes);
}

}  // namespace Vdes
