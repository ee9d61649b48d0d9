// SPDX-License-Identifier: MIT
// Crypto++: its mode objects over DES and DES_EDE3, processing in place; CFB-8 is its CFB mode
// with a feedback size of one byte.
#include "benchmarks/compare/implementation.h"

#if DES_BENCH_HAVE_CRYPTOPP
#include <cryptopp/algparam.h>
#include <cryptopp/argnames.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>

namespace Compare {

namespace {

template <class BlockCipher>
class CryptoppCipher {
public:
    explicit CryptoppCipher(std::size_t key_bytes) : key_bytes_(key_bytes) {}
    // One schedule, ECB encryption's; the other mode objects take the key on first use.
    void SetKey(const std::uint8_t* key) {
        pending_.Set(key, key_bytes_);
        pending_.Apply(0, [this](const std::uint8_t* k) { ecb_encrypt_.SetKey(k, key_bytes_); });
    }
    void Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) {
        CryptoPP::SymmetricCipher* const objects[] = {&ecb_encrypt_, &ecb_decrypt_, &cbc_encrypt_,  &cbc_decrypt_,
                                                      &cfb_encrypt_, &cfb_decrypt_, &ofb_,          &ofb_,
                                                      &cfb8_encrypt_, &cfb8_decrypt_};
        const std::size_t i = 2 * static_cast<std::size_t>(mode) + (decrypt ? 1 : 0);
        CryptoPP::SymmetricCipher& c = *objects[i];
        const bool chained = mode != Mode::ECB;
        pending_.Apply(i, [&](const std::uint8_t* key) {
            if (mode == Mode::CFB8)
                c.SetKey(key, key_bytes_, CryptoPP::MakeParameters(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(iv, 8))(
                                              CryptoPP::Name::FeedbackSize(), 1));
            else if (chained)
                c.SetKeyWithIV(key, key_bytes_, iv, 8);
            else
                c.SetKey(key, key_bytes_);
        });
        if (chained) c.Resynchronize(iv, 8);
        c.ProcessData(data, data, bytes);
    }

private:
    std::size_t key_bytes_;
    typename CryptoPP::ECB_Mode<BlockCipher>::Encryption ecb_encrypt_;
    typename CryptoPP::ECB_Mode<BlockCipher>::Decryption ecb_decrypt_;
    typename CryptoPP::CBC_Mode<BlockCipher>::Encryption cbc_encrypt_;
    typename CryptoPP::CBC_Mode<BlockCipher>::Decryption cbc_decrypt_;
    typename CryptoPP::CFB_Mode<BlockCipher>::Encryption cfb_encrypt_;
    typename CryptoPP::CFB_Mode<BlockCipher>::Decryption cfb_decrypt_;
    typename CryptoPP::OFB_Mode<BlockCipher>::Encryption ofb_;  // both directions
    typename CryptoPP::CFB_Mode<BlockCipher>::Encryption cfb8_encrypt_;
    typename CryptoPP::CFB_Mode<BlockCipher>::Decryption cfb8_decrypt_;
    PendingKeys<10> pending_;  // by the index into `objects`
};

class Cryptopp : public Implementation {
public:
    std::string Name() const override { return "Crypto++"; }
    void SetKey(Cipher cipher, const std::uint8_t* key) override {
        cipher == Cipher::Des ? des_.SetKey(key) : tdea_.SetKey(key);
    }
    bool Run(Cipher cipher, Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data,
             std::size_t bytes) override {
        cipher == Cipher::Des ? des_.Run(mode, decrypt, iv, data, bytes) : tdea_.Run(mode, decrypt, iv, data, bytes);
        return true;
    }

private:
    CryptoppCipher<CryptoPP::DES> des_{8};
    CryptoppCipher<CryptoPP::DES_EDE3> tdea_{24};
};

}  // namespace

void AddCryptopp(Implementations& list) { list.push_back(std::make_unique<Cryptopp>()); }

}  // namespace Compare
#else
void Compare::AddCryptopp(Implementations&) {}
#endif
