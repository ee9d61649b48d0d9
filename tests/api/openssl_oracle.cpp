// SPDX-License-Identifier: MIT
#include "tests/api/openssl_oracle.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace ApiTest {

namespace {

// The default provider for Triple DES, the legacy one for single DES: loaded once, and unloaded
// at exit (a leak checker would report them otherwise).
class Providers {
public:
    Providers() : default_(OSSL_PROVIDER_load(nullptr, "default")), legacy_(OSSL_PROVIDER_load(nullptr, "legacy")) {}
    ~Providers() {
        if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
        if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    }
    bool Loaded() const { return default_ != nullptr && legacy_ != nullptr; }

private:
    OSSL_PROVIDER* default_;
    OSSL_PROVIDER* legacy_;
};

void LoadProviders() {
    static const Providers providers;
    if (!providers.Loaded()) throw std::runtime_error("OpenSSL's default and legacy providers did not load");
}

}  // namespace

Bytes OpenSsl(Des::CipherSpec spec, Des::Direction direction, const Bytes& key, const Bytes& iv, const Bytes& data) {
    LoadProviders();
    Bytes k = key;
    if (spec.algorithm == Des::Algorithm::DesEde && spec.mode == Des::Mode::Cfb8) {
        spec.algorithm = Des::Algorithm::DesEde3;  // keying option 2 is option 1 with K3 = K1
        k.insert(k.end(), key.begin(), key.begin() + 8);
    }
    const std::string name = Des::Name(spec);
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr),
                                                                    EVP_CIPHER_free);
    if (!cipher) throw std::runtime_error("OpenSSL has no cipher " + name);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const int enc = direction == Des::Direction::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), k.data(), iv.empty() ? nullptr : iv.data(), enc, nullptr) != 1)
        throw std::runtime_error("EVP_CipherInit_ex2 failed for " + name);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(data.size() + 16);
    int n = 0, m = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m) != 1)
        throw std::runtime_error("OpenSSL's " + name + " refused the data");
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

Bytes PadByHand(Des::Padding padding, const Bytes& message) {
    Bytes out = message;
    const std::size_t p = 8 - message.size() % 8;
    switch (padding) {
    case Des::Padding::None: break;
    case Des::Padding::Pkcs7: out.insert(out.end(), p, static_cast<std::uint8_t>(p)); break;
    case Des::Padding::Zero:  // to a positive number of blocks: an empty message is one zero block
        if (p != 8 || message.empty()) out.insert(out.end(), p, 0);
        break;
    case Des::Padding::X923:
    case Des::Padding::Iso10126:
        out.insert(out.end(), p - 1, 0);
        out.push_back(static_cast<std::uint8_t>(p));
        break;
    case Des::Padding::Iso7816:
        out.push_back(0x80);
        out.insert(out.end(), p - 1, 0);
        break;
    case Des::Padding::Space: out.insert(out.end(), p, 0x20); break;
    case Des::Padding::Mcrypt:  // the count of data bytes in the last block
        out.insert(out.end(), p - 1, 0);
        out.push_back(static_cast<std::uint8_t>(8 - p));
        break;
    }
    return out;
}

bool RandomPadding(Des::Padding padding) {
    return padding == Des::Padding::Iso10126 || padding == Des::Padding::Mcrypt;
}

void MaskRandomPadding(Des::Padding padding, Bytes& padded) {
    if (!RandomPadding(padding) || padded.empty()) return;
    const std::size_t p = padding == Des::Padding::Mcrypt ? 8 - std::size_t{padded.back()} : padded.back();
    if (p < 1 || p > 8 || p > padded.size()) return;
    for (std::size_t i = padded.size() - p; i + 1 < padded.size(); ++i) padded[i] = 0;
}

Bytes RandomBytes(std::uint64_t seed, std::size_t n) {
    std::mt19937_64 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

}  // namespace ApiTest
