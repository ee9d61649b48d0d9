// SPDX-License-Identifier: MIT
// FoldOntoBlock (des/text_fold.h): the fold of a key or IV text onto a block, by its definition
// and as the component's key and IV loading: the cipher API under the folded key enciphers as TDES
// under the text, and the folded IV is the chaining register LoadIVString sets.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "des/cipher.h"
#include "des/des.h"
#include "des/text_fold.h"
#include "tests/support.h"

namespace {

std::string RandomText(std::size_t n) {
    std::mt19937_64 rng(n);
    const auto bytes = TestSupport::RandomBytes(rng, n);
    return {bytes.begin(), bytes.end()};
}

TEST(TextFold, ByteIIntoPositionIMod8) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "0000000000000000"},
        {"k", "6b00000000000000"},
        {"12345678", "3132333435363738"},           // 8 bytes: as they are
        {"123456789", "0832333435363738"},          // '1' ^ '9'
        {"abcdefghabcdefgh", "0000000000000000"},   // every byte twice
        {std::string(17, '\xFF'), "ff00000000000000"},
    };
    for (const auto& [text, hex] : cases) {
        Des::Block block;
        block.fill(0xA5);  // every byte is written
        Des::FoldOntoBlock(text, block);
        EXPECT_EQ(TestSupport::ToHex(block), hex) << text.size();
    }
    for (std::size_t n : {7u, 9u, 100u, 4097u}) {
        const std::string text = RandomText(n);
        Des::Block expected{};
        for (std::size_t i = 0; i < n; ++i) expected[i % 8] ^= static_cast<std::uint8_t>(text[i]);
        Des::Block block{};
        Des::FoldOntoBlock(text, block);
        EXPECT_EQ(block, expected) << n;
    }
}

TEST(TextFold, IsTheComponentsKeyAndIvText) {
    for (const std::string& text : {std::string("k"), std::string("demo key"), std::string("longpassword12"),
                                    RandomText(100), std::string(17, '\xFF')}) {
        SCOPED_TRACE(text.size());
        Des::Block folded{};
        Des::FoldOntoBlock(text, folded);
        Des::TDES by_text;
        by_text.SetCipherMode(Des::ECB);
        ASSERT_EQ(by_text.InitialiseString(text), Des::OK);
        const Des::TBlock probe{1, 2, 3, 4, 5, 6, 7, 8};
        Des::TBlock a{};
        ASSERT_EQ(by_text.EncryptBlock(probe, a), Des::OK);
        Des::Cipher by_fold(Des::Algorithm::Des, Des::Mode::Ecb, Des::Direction::Encrypt, Des::Padding::None, folded);
        EXPECT_EQ(by_fold.Finish(probe), std::vector<std::uint8_t>(a.begin(), a.end()));
        Des::TDES iv;
        iv.InitialiseString("x");
        iv.LoadIVString(text);
        Des::TBlock chain{};
        ASSERT_EQ(iv.CBCMACBlock(chain), Des::OK);  // right after the load, the IV itself
        EXPECT_EQ(chain, folded);
    }
}

}  // namespace
