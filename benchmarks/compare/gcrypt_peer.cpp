// libgcrypt: one cipher handle per mode and direction.
#include "benchmarks/compare/implementation.h"

#if DES_BENCH_HAVE_GCRYPT
#include <gcrypt.h>

namespace Compare {

namespace {

class Gcrypt : public Implementation {
public:
    Gcrypt() {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        constexpr int modes[] = {GCRY_CIPHER_MODE_ECB, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_MODE_CFB, GCRY_CIPHER_MODE_OFB};
        for (int m = 0; m < 4; ++m) gcry_cipher_open(&handles_[m], GCRY_CIPHER_DES, modes[m], 0);
    }
    ~Gcrypt() override {
        for (auto h : handles_) gcry_cipher_close(h);
    }
    std::string Name() const override { return "libgcrypt"; }
    void SetKey(const std::uint8_t* key) override {
        for (auto h : handles_) gcry_cipher_setkey(h, key, 8);
    }
    bool Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) override {
        gcry_cipher_hd_t h = handles_[static_cast<int>(mode)];
        if (mode != Mode::ECB) gcry_cipher_setiv(h, iv, 8);
        const gcry_error_t e = decrypt ? gcry_cipher_decrypt(h, data, bytes, nullptr, 0) : gcry_cipher_encrypt(h, data, bytes, nullptr, 0);
        return e == 0;
    }

private:
    gcry_cipher_hd_t handles_[4]{};
};

}  // namespace

void AddGcrypt(Implementations& list) { list.push_back(std::make_unique<Gcrypt>()); }

}  // namespace Compare
#else
void Compare::AddGcrypt(Implementations&) {}
#endif
