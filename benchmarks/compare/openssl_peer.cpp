// SPDX-License-Identifier: MIT
// OpenSSL's libcrypto, through its DES functions (the fastest way it offers single and Triple
// DES; EVP runs the same code).
#include <openssl/des.h>

#include <cstring>

#include "benchmarks/compare/implementation.h"

namespace Compare {

namespace {

class OpenSsl : public Implementation {
public:
    std::string Name() const override { return "OpenSSL"; }
    void SetKey(Cipher cipher, const std::uint8_t* key) override {
        const std::size_t stages = cipher == Cipher::Des ? 1 : 3;
        for (std::size_t s = 0; s < stages; ++s) {
            DES_cblock k;
            std::memcpy(k, key + 8 * s, 8);
            DES_set_key_unchecked(&k, cipher == Cipher::Des ? &des_ : &tdea_[s]);
        }
    }
    bool Run(Cipher cipher, Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data,
             std::size_t bytes) override {
        DES_cblock chain;
        std::memcpy(chain, iv, 8);
        const int enc = decrypt ? DES_DECRYPT : DES_ENCRYPT;
        const long n = static_cast<long>(bytes);
        int num = 0;
        if (cipher == Cipher::Tdea) {
            DES_key_schedule* k = tdea_;
            switch (mode) {
            case Mode::ECB:
                for (std::size_t i = 0; i < bytes; i += 8) {
                    auto* block = reinterpret_cast<DES_cblock*>(data + i);
                    DES_ecb3_encrypt(block, block, &k[0], &k[1], &k[2], enc);
                }
                break;
            case Mode::CBC: DES_ede3_cbc_encrypt(data, data, n, &k[0], &k[1], &k[2], &chain, enc); break;
            case Mode::CFB: DES_ede3_cfb64_encrypt(data, data, n, &k[0], &k[1], &k[2], &chain, &num, enc); break;
            case Mode::OFB: DES_ede3_ofb64_encrypt(data, data, n, &k[0], &k[1], &k[2], &chain, &num); break;
            case Mode::CFB8: DES_ede3_cfb_encrypt(data, data, 8, n, &k[0], &k[1], &k[2], &chain, enc); break;
            }
            return true;
        }
        switch (mode) {
        case Mode::ECB:
            for (std::size_t i = 0; i < bytes; i += 8) {
                auto* block = reinterpret_cast<DES_cblock*>(data + i);
                DES_ecb_encrypt(block, block, &des_, enc);
            }
            break;
        case Mode::CBC: DES_ncbc_encrypt(data, data, n, &des_, &chain, enc); break;
        case Mode::CFB: DES_cfb64_encrypt(data, data, n, &des_, &chain, &num, enc); break;
        case Mode::OFB: DES_ofb64_encrypt(data, data, n, &des_, &chain, &num); break;
        case Mode::CFB8: DES_cfb_encrypt(data, data, 8, n, &des_, &chain, enc); break;
        }
        return true;
    }

private:
    DES_key_schedule des_{};
    DES_key_schedule tdea_[3]{};
};

}  // namespace

void AddOpenSsl(Implementations& list) { list.push_back(std::make_unique<OpenSsl>()); }

}  // namespace Compare
