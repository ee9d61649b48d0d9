// SPDX-License-Identifier: MIT
// libgcrypt: one cipher handle per cipher, mode and direction.
#include "benchmarks/compare/implementation.h"

#if DES_BENCH_HAVE_GCRYPT
#include <gcrypt.h>

namespace Compare {

namespace {

constexpr int kModes[] = {GCRY_CIPHER_MODE_ECB, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_MODE_CFB, GCRY_CIPHER_MODE_OFB,
                          GCRY_CIPHER_MODE_CFB8};
constexpr std::size_t kModeCount = std::size(kModes);

class Gcrypt : public Implementation {
public:
    Gcrypt() {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t m = 0; m < kModeCount; ++m)
                gcry_cipher_open(&handles_[c][m], c == 0 ? GCRY_CIPHER_DES : GCRY_CIPHER_3DES, kModes[m], 0);
    }
    ~Gcrypt() override {
        for (auto& per_cipher : handles_)
            for (auto h : per_cipher) gcry_cipher_close(h);
    }
    std::string Name() const override { return "libgcrypt"; }
    // One schedule, the ECB handle's; the other handles take the key on first use.
    void SetKey(Cipher cipher, const std::uint8_t* key) override {
        const auto c = static_cast<std::size_t>(cipher);
        gcry_cipher_setkey(handles_[c][0], key, KeyBytes(cipher));
        pending_[c].Set(key, KeyBytes(cipher));
    }
    bool Run(Cipher cipher, Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data,
             std::size_t bytes) override {
        const auto c = static_cast<std::size_t>(cipher);
        const auto m = static_cast<std::size_t>(mode);
        gcry_cipher_hd_t h = handles_[c][m];
        if (m > 0) pending_[c].Apply(m - 1, [h, cipher](const std::uint8_t* key) { gcry_cipher_setkey(h, key, KeyBytes(cipher)); });
        if (mode != Mode::ECB) gcry_cipher_setiv(h, iv, 8);
        const gcry_error_t e = decrypt ? gcry_cipher_decrypt(h, data, bytes, nullptr, 0) : gcry_cipher_encrypt(h, data, bytes, nullptr, 0);
        return e == 0;
    }

private:
    gcry_cipher_hd_t handles_[2][kModeCount]{};  // by Cipher, then by Mode
    PendingKeys<kModeCount - 1> pending_[2];     // handles_[c][1..]
};

}  // namespace

void AddGcrypt(Implementations& list) { list.push_back(std::make_unique<Gcrypt>()); }

}  // namespace Compare
#else
void Compare::AddGcrypt(Implementations&) {}
#endif
