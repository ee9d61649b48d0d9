// SPDX-License-Identifier: MIT
// The component against the plain bit-by-bit model: after every step, every field the
// description names must hold what the model holds.
#include <gtest/gtest.h>
#include <openssl/des.h>

#include "tests/reference_state.h"

namespace {

using namespace Des;
using namespace TestSupport;

constexpr TCipherMode kModes[] = {CBC, ECB, CFB, OFB};

std::string OpenSslEcb(TBlock key, TBlock block) {
    DES_key_schedule ks;
    DES_set_key_unchecked(reinterpret_cast<DES_cblock*>(key.data()), &ks);
    TBlock out;
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(block.data()), reinterpret_cast<DES_cblock*>(out.data()), &ks, DES_ENCRYPT);
    return ToHex(out);
}

TEST(ReferenceModel, SingleStepsMatchFieldByField) {
    std::mt19937_64 rng(20261222);
    for (int trial = 0; trial < 60; ++trial) {
        TDES des;
        RefModel::Model model;
        const TBlock key = RandomBlock(rng), iv = RandomBlock(rng);
        ASSERT_EQ(des.InitialiseByte(key, 8), OK);
        model.SetKey(key);
        des.LoadIVByte(iv, 8);
        model.LoadIV(iv);
        ExpectSameState(des, model);
        for (int step = 0; step < 6; ++step) {
            const TCipherMode mode = kModes[rng() % 4];
            const bool decrypt = rng() & 1;
            des.SetCipherMode(mode);
            model.mode = ModelMode(mode);
            const TBlock in = RandomBlock(rng);
            TBlock out{};
            ASSERT_EQ(decrypt ? des.DecryptBlock(in, out) : des.EncryptBlock(in, out), OK);
            model.block = in;
            decrypt ? model.DecryptStep() : model.EncryptStep();
            EXPECT_TRUE(Same(out, model.block));
            ExpectSameState(des, model);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(ReferenceModel, BulkFormLeavesTheStateOfSingleSteps) {
    std::mt19937_64 rng(4242);
    for (const TCipherMode mode : kModes) {
        for (const bool decrypt : {false, true}) {
            // Beyond the scalar lengths, runs that fill bitsliced batches of every width (64, 256,
            // 512 blocks) whole, partly, and with a scalar tail after them.
            for (const std::size_t blocks : {1u, 2u, 7u, 33u, 64u, 300u, 512u, 1031u}) {
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " decrypt " << decrypt << " blocks " << blocks);
                TDES des;
                RefModel::Model model;
                const TBlock key = RandomBlock(rng), iv = RandomBlock(rng);
                des.InitialiseByte(key, 8);
                model.SetKey(key);
                des.LoadIVByte(iv, 8);
                model.LoadIV(iv);
                des.SetCipherMode(mode);
                model.mode = ModelMode(mode);
                // Something in FSaveBlock and the work areas first, so that untouched fields show.
                TBlock warmup = RandomBlock(rng), scratch{};
                des.EncryptBlock(warmup, scratch);
                model.block = warmup;
                model.EncryptStep();

                auto data = RandomBytes(rng, 8 * blocks);
                std::vector<std::uint8_t> expected;
                for (std::size_t i = 0; i < blocks; ++i) {
                    std::copy_n(data.begin() + static_cast<long>(8 * i), 8, model.block.begin());
                    decrypt ? model.DecryptStep() : model.EncryptStep();
                    expected.insert(expected.end(), model.block.begin(), model.block.end());
                }
                TDESInspector s{des};
                decrypt ? s.DecryptBlocks(data.data(), data.data(), blocks) : s.EncryptBlocks(data.data(), data.data(), blocks);
                EXPECT_EQ(data, expected);
                ExpectSameState(des, model);
            }
        }
    }
}

TEST(ReferenceModel, BulkFormOfNoBlocksChangesNothing) {
    TDES des;
    RefModel::Model model;
    des.InitialiseString("key");
    model.SetKey({'k', 'e', 'y', 0, 0, 0, 0, 0});
    TDESInspector(des).EncryptBlocks(nullptr, nullptr, 0);
    TDESInspector(des).DecryptBlocks(nullptr, nullptr, 0);
    ExpectSameState(des, model);
}

TEST(ReferenceModel, KeyLoadingBuildsTheModelsHalvesAndSubkeys) {
    std::mt19937_64 rng(7);
    TDES des;
    TDESInspector s{des};
    for (int trial = 0; trial < 10; ++trial) {
        const TBlock key = RandomBlock(rng);
        s.SetKey(key);
        RefModel::Model model;
        model.SetKey(key);
        EXPECT_TRUE(Same(s.C(), model.c));
        EXPECT_TRUE(Same(s.D(), model.d));
        for (std::size_t n = 0; n < 16; ++n) EXPECT_TRUE(Same(s.SubKeys()[n], model.subkeys[n])) << "K" << n + 1;
    }
}

TEST(ReferenceModel, NewAndBurntInstancesCipherUnderTheZeroKey) {
    // With all subkeys zero the mode layer computes DES under the key of eight zero bytes (ECB,
    // without the key check a public call makes).
    const std::string zero_key_answer = OpenSslEcb(TBlock{}, TBlock{});
    TDES fresh;
    fresh.SetCipherMode(ECB);
    TBlock block{};
    TDESInspector(fresh).EncryptBlocks(block.data(), block.data(), 1);
    EXPECT_EQ(ToHex(block), zero_key_answer);
    TDES burnt;
    burnt.InitialiseString("something");
    burnt.Burn();
    burnt.SetCipherMode(ECB);
    block = {};
    TDESInspector(burnt).EncryptBlocks(block.data(), block.data(), 1);
    EXPECT_EQ(ToHex(block), zero_key_answer);
}

}  // namespace
