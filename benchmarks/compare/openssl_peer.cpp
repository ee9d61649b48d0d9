// OpenSSL's libcrypto, through its DES functions (the fastest way it offers single DES).
#include <openssl/des.h>

#include <cstring>

#include "benchmarks/compare/implementation.h"

namespace Compare {

namespace {

class OpenSsl : public Implementation {
public:
    std::string Name() const override { return "OpenSSL"; }
    void SetKey(const std::uint8_t* key) override {
        DES_cblock k;
        std::memcpy(k, key, 8);
        DES_set_key_unchecked(&k, &ks_);
    }
    bool Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) override {
        DES_cblock chain;
        std::memcpy(chain, iv, 8);
        const int enc = decrypt ? DES_DECRYPT : DES_ENCRYPT;
        const long n = static_cast<long>(bytes);
        int num = 0;
        switch (mode) {
        case Mode::ECB:
            for (std::size_t i = 0; i < bytes; i += 8) {
                auto* block = reinterpret_cast<DES_cblock*>(data + i);
                DES_ecb_encrypt(block, block, &ks_, enc);
            }
            break;
        case Mode::CBC: DES_ncbc_encrypt(data, data, n, &ks_, &chain, enc); break;
        case Mode::CFB: DES_cfb64_encrypt(data, data, n, &ks_, &chain, &num, enc); break;
        case Mode::OFB: DES_ofb64_encrypt(data, data, n, &ks_, &chain, &num); break;
        }
        return true;
    }

private:
    DES_key_schedule ks_{};
};

}  // namespace

void AddOpenSsl(Implementations& list) { list.push_back(std::make_unique<OpenSsl>()); }

}  // namespace Compare
