// SPDX-License-Identifier: MIT
// Nettle: its DES and DES3 with its CBC, CFB and CFB-8 helpers. Nettle has no OFB.
#include "benchmarks/compare/implementation.h"

#if DES_BENCH_HAVE_NETTLE
#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/des.h>

#include <cstring>

namespace Compare {

namespace {

// One cipher's context and block functions, driven by Nettle's generic modes.
template <class Context>
bool RunNettle(const Context& ctx, nettle_cipher_func* encrypt, nettle_cipher_func* decrypt_f, Mode mode, bool decrypt,
               const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) {
    std::uint8_t chain[8];
    std::memcpy(chain, iv, 8);
    switch (mode) {
    case Mode::ECB: (decrypt ? decrypt_f : encrypt)(&ctx, bytes, data, data); return true;
    case Mode::CBC:
        decrypt ? cbc_decrypt(&ctx, decrypt_f, 8, chain, bytes, data, data) : cbc_encrypt(&ctx, encrypt, 8, chain, bytes, data, data);
        return true;
    case Mode::CFB:
        decrypt ? cfb_decrypt(&ctx, encrypt, 8, chain, bytes, data, data) : cfb_encrypt(&ctx, encrypt, 8, chain, bytes, data, data);
        return true;
    case Mode::CFB8:
        decrypt ? cfb8_decrypt(&ctx, encrypt, 8, chain, bytes, data, data) : cfb8_encrypt(&ctx, encrypt, 8, chain, bytes, data, data);
        return true;
    case Mode::OFB: return false;
    }
    return false;
}

class Nettle : public Implementation {
public:
    std::string Name() const override { return "Nettle"; }
    void SetKey(Cipher cipher, const std::uint8_t* key) override {
        cipher == Cipher::Des ? des_set_key(&des_, key) : des3_set_key(&des3_, key);
    }
    bool Run(Cipher cipher, Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data,
             std::size_t bytes) override {
        if (cipher == Cipher::Des)
            return RunNettle(des_, reinterpret_cast<nettle_cipher_func*>(&des_encrypt),
                             reinterpret_cast<nettle_cipher_func*>(&des_decrypt), mode, decrypt, iv, data, bytes);
        return RunNettle(des3_, reinterpret_cast<nettle_cipher_func*>(&des3_encrypt),
                         reinterpret_cast<nettle_cipher_func*>(&des3_decrypt), mode, decrypt, iv, data, bytes);
    }

private:
    des_ctx des_{};
    des3_ctx des3_{};
};

}  // namespace

void AddNettle(Implementations& list) { list.push_back(std::make_unique<Nettle>()); }

}  // namespace Compare
#else
void Compare::AddNettle(Implementations&) {}
#endif
