// SPDX-License-Identifier: MIT
// Published known answers: NIST SP 800-17 for the DES primitive, FIPS 81 for the four modes.
#include <gtest/gtest.h>

#include <map>

#include "tests/support.h"

namespace {

using namespace Des;
using namespace TestSupport;

struct KnownAnswer {
    std::string key, plain, cipher;
};

std::vector<KnownAnswer> Sp80017() {
    std::vector<KnownAnswer> cases;
    for (const auto& row : ReadVectorFile("sp800-17-des.txt")) cases.push_back({row.at(0), row.at(1), row.at(2)});
    return cases;
}

TEST(KnownAnswer, Sp80017TablesBothDirections) {
    const auto cases = Sp80017();
    ASSERT_EQ(cases.size(), 236u);  // the five tables: 64 + 64 + 56 + 32 + 19, plus the sample
    for (const auto& c : cases) {
        TDES des;
        des.SetCipherMode(ECB);
        const auto key = FromHex(c.key);
        ASSERT_EQ(des.InitialiseByte(key, 8), OK);
        TBlock out{};
        ASSERT_EQ(des.EncryptBlock(BlockFromHex(c.plain), out), OK);
        EXPECT_EQ(ToHex(out), c.cipher) << "key " << c.key << " plain " << c.plain;
        ASSERT_EQ(des.DecryptBlock(BlockFromHex(c.cipher), out), OK);
        EXPECT_EQ(ToHex(out), c.plain) << "key " << c.key << " cipher " << c.cipher;
    }
}

TEST(KnownAnswer, Sp80017ThroughBulkForm) {
    // The same tables through the many-blocks path: all plaintexts of one key in one call.
    std::map<std::string, std::pair<std::string, std::string>> by_key;
    for (const auto& c : Sp80017()) {
        by_key[c.key].first += c.plain;
        by_key[c.key].second += c.cipher;
    }
    for (const auto& [key_hex, texts] : by_key) {
        TDES des;
        des.SetCipherMode(ECB);
        ASSERT_EQ(des.InitialiseByte(FromHex(key_hex), 8), OK);
        auto data = FromHex(texts.first);
        TDESInspector(des).EncryptBlocks(data.data(), data.data(), data.size() / 8);
        EXPECT_EQ(ToHex(data), texts.second) << "key " << key_hex;
        TDESInspector(des).DecryptBlocks(data.data(), data.data(), data.size() / 8);
        EXPECT_EQ(ToHex(data), texts.first) << "key " << key_hex;
    }
}

TCipherMode ModeNamed(const std::string& name) {
    if (name == "ecb") return ECB;
    if (name == "cbc") return CBC;
    if (name == "cfb") return CFB;
    return OFB;
}

TEST(KnownAnswer, Fips81ModesBlockByBlockAndInBulk) {
    const auto rows = ReadVectorFile("fips81-modes.txt");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        const auto key = FromHex(row.at(1));
        const auto iv = FromHex(row.at(2));
        const auto plain = FromHex(row.at(3));
        SCOPED_TRACE(row.at(0));

        TDES des;
        des.SetCipherMode(ModeNamed(row.at(0)));
        ASSERT_EQ(des.InitialiseByte(key, 8), OK);
        des.LoadIVByte(iv, 8);
        std::vector<std::uint8_t> cipher;
        for (std::size_t i = 0; i < plain.size(); i += 8) {
            TBlock in, out;
            std::copy_n(plain.begin() + static_cast<long>(i), 8, in.begin());
            ASSERT_EQ(des.EncryptBlock(in, out), OK);
            cipher.insert(cipher.end(), out.begin(), out.end());
        }
        EXPECT_EQ(ToHex(cipher), row.at(4));

        des.LoadIVByte(iv, 8);
        auto data = cipher;
        TDESInspector(des).DecryptBlocks(data.data(), data.data(), data.size() / 8);
        EXPECT_EQ(data, plain);

        des.LoadIVByte(iv, 8);
        TDESInspector(des).EncryptBlocks(data.data(), data.data(), data.size() / 8);
        EXPECT_EQ(ToHex(data), row.at(4));
    }
}

}  // namespace
