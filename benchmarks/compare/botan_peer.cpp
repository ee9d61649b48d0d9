// SPDX-License-Identifier: MIT
// Botan 2: the block cipher for ECB (its encrypt_n runs blocks interleaved), its CBC and CFB
// modes (CFB(8) for CFB-8), and OFB as its stream cipher; DES and TripleDES alike.
#include "benchmarks/compare/implementation.h"

#if DES_BENCH_HAVE_BOTAN
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/stream_cipher.h>

namespace Compare {

namespace {

// The objects of one cipher ("DES" or "TripleDES").
class BotanCipher {
public:
    explicit BotanCipher(const std::string& name, std::size_t key_bytes)
        : key_bytes_(key_bytes),
          cipher_(Botan::BlockCipher::create_or_throw(name)),
          modes_{Botan::Cipher_Mode::create_or_throw(name + "/CBC/NoPadding", Botan::ENCRYPTION),
                 Botan::Cipher_Mode::create_or_throw(name + "/CBC/NoPadding", Botan::DECRYPTION),
                 Botan::Cipher_Mode::create_or_throw(name + "/CFB", Botan::ENCRYPTION),
                 Botan::Cipher_Mode::create_or_throw(name + "/CFB", Botan::DECRYPTION),
                 Botan::Cipher_Mode::create_or_throw(name + "/CFB(8)", Botan::ENCRYPTION),
                 Botan::Cipher_Mode::create_or_throw(name + "/CFB(8)", Botan::DECRYPTION)},
          ofb_(Botan::StreamCipher::create_or_throw("OFB(" + name + ")")) {}

    // One schedule, the block cipher's; the mode objects and OFB take the key on first use.
    void SetKey(const std::uint8_t* key) {
        cipher_->set_key(key, key_bytes_);
        pending_.Set(key, key_bytes_);
    }
    void Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) {
        switch (mode) {
        case Mode::ECB:
            decrypt ? cipher_->decrypt_n(data, data, bytes / 8) : cipher_->encrypt_n(data, data, bytes / 8);
            return;
        case Mode::CBC:
        case Mode::CFB:
        case Mode::CFB8: {
            const std::size_t i = 2 * (mode == Mode::CBC ? 0 : mode == Mode::CFB ? 1 : 2) + (decrypt ? 1 : 0);
            auto& m = modes_[i];
            pending_.Apply(i, [&](const std::uint8_t* key) { m->set_key(key, key_bytes_); });
            m->start(iv, 8);
            m->process(data, bytes);
            return;
        }
        case Mode::OFB:
            pending_.Apply(6, [this](const std::uint8_t* key) { ofb_->set_key(key, key_bytes_); });
            ofb_->set_iv(iv, 8);
            ofb_->cipher1(data, bytes);
            return;
        }
    }

private:
    std::size_t key_bytes_;
    std::unique_ptr<Botan::BlockCipher> cipher_;
    std::unique_ptr<Botan::Cipher_Mode> modes_[6];
    std::unique_ptr<Botan::StreamCipher> ofb_;
    PendingKeys<7> pending_;  // modes_[0..5], then ofb_
};

class Botan2 : public Implementation {
public:
    std::string Name() const override { return "Botan 2"; }
    void SetKey(Cipher cipher, const std::uint8_t* key) override { Of(cipher).SetKey(key); }
    bool Run(Cipher cipher, Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data,
             std::size_t bytes) override {
        Of(cipher).Run(mode, decrypt, iv, data, bytes);
        return true;
    }

private:
    BotanCipher& Of(Cipher cipher) { return cipher == Cipher::Des ? des_ : tdea_; }
    BotanCipher des_{"DES", 8}, tdea_{"TripleDES", 24};
};

}  // namespace

void AddBotan(Implementations& list) { list.push_back(std::make_unique<Botan2>()); }

}  // namespace Compare
#else
void Compare::AddBotan(Implementations&) {}
#endif
