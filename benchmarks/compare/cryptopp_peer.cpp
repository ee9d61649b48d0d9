// Crypto++: its mode objects over DES, processing in place.
#include "benchmarks/compare/implementation.h"

#if DES_BENCH_HAVE_CRYPTOPP
#include <cryptopp/des.h>
#include <cryptopp/modes.h>

namespace Compare {

namespace {

class Cryptopp : public Implementation {
public:
    std::string Name() const override { return "Crypto++"; }
    void SetKey(const std::uint8_t* key) override {
        key_.assign(key, key + 8);
        ecb_encrypt_.SetKey(key, 8);
        ecb_decrypt_.SetKey(key, 8);
    }
    bool Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) override {
        const auto* k = key_.data();
        switch (mode) {
        case Mode::ECB:
            decrypt ? ecb_decrypt_.ProcessData(data, data, bytes) : ecb_encrypt_.ProcessData(data, data, bytes);
            return true;
        case Mode::CBC:
            if (decrypt) {
                cbc_decrypt_.SetKeyWithIV(k, 8, iv);
                cbc_decrypt_.ProcessData(data, data, bytes);
            } else {
                cbc_encrypt_.SetKeyWithIV(k, 8, iv);
                cbc_encrypt_.ProcessData(data, data, bytes);
            }
            return true;
        case Mode::CFB:
            if (decrypt) {
                cfb_decrypt_.SetKeyWithIV(k, 8, iv);
                cfb_decrypt_.ProcessData(data, data, bytes);
            } else {
                cfb_encrypt_.SetKeyWithIV(k, 8, iv);
                cfb_encrypt_.ProcessData(data, data, bytes);
            }
            return true;
        case Mode::OFB:
            ofb_.SetKeyWithIV(k, 8, iv);
            ofb_.ProcessData(data, data, bytes);
            return true;
        }
        return false;
    }

private:
    std::vector<std::uint8_t> key_;
    CryptoPP::ECB_Mode<CryptoPP::DES>::Encryption ecb_encrypt_;
    CryptoPP::ECB_Mode<CryptoPP::DES>::Decryption ecb_decrypt_;
    CryptoPP::CBC_Mode<CryptoPP::DES>::Encryption cbc_encrypt_;
    CryptoPP::CBC_Mode<CryptoPP::DES>::Decryption cbc_decrypt_;
    CryptoPP::CFB_Mode<CryptoPP::DES>::Encryption cfb_encrypt_;
    CryptoPP::CFB_Mode<CryptoPP::DES>::Decryption cfb_decrypt_;
    CryptoPP::OFB_Mode<CryptoPP::DES>::Encryption ofb_;
};

}  // namespace

void AddCryptopp(Implementations& list) { list.push_back(std::make_unique<Cryptopp>()); }

}  // namespace Compare
#else
void Compare::AddCryptopp(Implementations&) {}
#endif
