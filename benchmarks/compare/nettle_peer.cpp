// Nettle: its DES with its CBC and CFB helpers. Nettle has no OFB.
#include "benchmarks/compare/implementation.h"

#if DES_BENCH_HAVE_NETTLE
#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/des.h>

#include <cstring>

namespace Compare {

namespace {

class Nettle : public Implementation {
public:
    std::string Name() const override { return "Nettle"; }
    void SetKey(const std::uint8_t* key) override { des_set_key(&ctx_, key); }
    bool Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) override {
        auto* encrypt = reinterpret_cast<nettle_cipher_func*>(&des_encrypt);
        auto* decrypt_f = reinterpret_cast<nettle_cipher_func*>(&des_decrypt);
        std::uint8_t chain[8];
        std::memcpy(chain, iv, 8);
        switch (mode) {
        case Mode::ECB: decrypt ? des_decrypt(&ctx_, bytes, data, data) : des_encrypt(&ctx_, bytes, data, data); return true;
        case Mode::CBC:
            decrypt ? cbc_decrypt(&ctx_, decrypt_f, 8, chain, bytes, data, data) : cbc_encrypt(&ctx_, encrypt, 8, chain, bytes, data, data);
            return true;
        case Mode::CFB:
            decrypt ? cfb_decrypt(&ctx_, encrypt, 8, chain, bytes, data, data) : cfb_encrypt(&ctx_, encrypt, 8, chain, bytes, data, data);
            return true;
        case Mode::OFB: return false;
        }
        return false;
    }

private:
    des_ctx ctx_{};
};

}  // namespace

void AddNettle(Implementations& list) { list.push_back(std::make_unique<Nettle>()); }

}  // namespace Compare
#else
void Compare::AddNettle(Implementations&) {}
#endif
