// SPDX-License-Identifier: MIT
// Random keys, IVs and block sequences against OpenSSL's libcrypto, in every mode and direction:
// chains carried across calls, a key change in mid-chain and a mode switch in mid-chain.
#include <gtest/gtest.h>
#include <openssl/des.h>

#include "tests/support.h"

namespace {

using namespace Des;
using namespace TestSupport;

// OpenSSL's state for the same chain: a key schedule and an IV that its calls advance.
struct OpenSslChain {
    DES_key_schedule ks{};
    DES_cblock iv{};

    void SetKey(TBlock key) { DES_set_key_unchecked(reinterpret_cast<DES_cblock*>(key.data()), &ks); }

    std::vector<std::uint8_t> Run(TCipherMode mode, bool decrypt, const std::vector<std::uint8_t>& in) {
        std::vector<std::uint8_t> out(in.size());
        const int enc = decrypt ? DES_DECRYPT : DES_ENCRYPT;
        const long n = static_cast<long>(in.size());
        int num = 0;
        switch (mode) {
        case ECB:
            for (std::size_t i = 0; i < in.size(); i += 8)
                DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in.data() + i)), reinterpret_cast<DES_cblock*>(&out[i]), &ks, enc);
            break;
        case CBC: DES_ncbc_encrypt(in.data(), out.data(), n, &ks, &iv, enc); break;
        case CFB: DES_cfb64_encrypt(in.data(), out.data(), n, &ks, &iv, &num, enc); break;
        case OFB: DES_ofb64_encrypt(in.data(), out.data(), n, &ks, &iv, &num); break;
        }
        return out;
    }
};

// Ours, one call per run: single blocks for short runs, the bulk form for longer ones.
std::vector<std::uint8_t> RunOurs(TDES& des, bool decrypt, const std::vector<std::uint8_t>& in, bool bulk) {
    std::vector<std::uint8_t> out(in.size());
    if (bulk) {
        TDESInspector s{des};
        decrypt ? s.DecryptBlocks(in.data(), out.data(), in.size() / 8) : s.EncryptBlocks(in.data(), out.data(), in.size() / 8);
        return out;
    }
    for (std::size_t i = 0; i < in.size(); i += 8) {
        TBlock b, r;
        std::copy_n(in.begin() + static_cast<long>(i), 8, b.begin());
        EXPECT_EQ(decrypt ? des.DecryptBlock(b, r) : des.EncryptBlock(b, r), OK);
        std::copy(r.begin(), r.end(), out.begin() + static_cast<long>(i));
    }
    return out;
}

TEST(OpenSslDifferential, RandomChainsWithKeyChangesAndModeSwitches) {
    std::mt19937_64 rng(0xDE5);
    constexpr TCipherMode modes[] = {CBC, ECB, CFB, OFB};
    for (int trial = 0; trial < 200; ++trial) {
        TDES des;
        OpenSslChain ref;
        TBlock key = RandomBlock(rng);
        const TBlock iv = RandomBlock(rng);
        des.InitialiseByte(key, 8);
        ref.SetKey(key);
        des.LoadIVByte(iv, 8);
        std::copy(iv.begin(), iv.end(), ref.iv);
        TCipherMode mode = modes[trial % 4];
        for (int call = 0; call < 8; ++call) {
            if (rng() % 5 == 0) {  // a new key goes on with the same chain
                key = RandomBlock(rng);
                des.InitialiseByte(key, 8);
                ref.SetKey(key);
            }
            if (rng() % 4 == 0) mode = modes[rng() % 4];  // the chaining register carries over
            des.SetCipherMode(mode);
            const bool decrypt = rng() & 1;
            // Short runs, and now and then one long enough for several bitsliced batches and a tail.
            const std::size_t blocks = rng() % 3 == 0 ? 1 + rng() % 1300 : 1 + rng() % 40;
            const auto data = RandomBytes(rng, 8 * blocks);
            const auto expected = ref.Run(mode, decrypt, data);
            ASSERT_EQ(RunOurs(des, decrypt, data, rng() & 1), expected)
                << "trial " << trial << " call " << call << " mode " << int(mode) << " decrypt " << decrypt;
            if (mode != ECB) {
                EXPECT_EQ(ToHex(TDESInspector(des).IV()), ToHex(std::span<const std::uint8_t>(ref.iv, 8)));
            }
        }
    }
}

TEST(OpenSslDifferential, RandomKeysWithAnyParity) {
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 2000; ++trial) {
        const TBlock key = RandomBlock(rng), block = RandomBlock(rng);
        TDES des;
        des.SetCipherMode(ECB);
        des.InitialiseByte(key, 8);
        OpenSslChain ref;
        ref.SetKey(key);
        const std::vector<std::uint8_t> in(block.begin(), block.end());
        TBlock out;
        des.EncryptBlock(block, out);
        ASSERT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), ref.Run(ECB, false, in)) << ToHex(key);
    }
}

}  // namespace
