// SPDX-License-Identifier: MIT
// EncryptString / DecryptString: sizes and OpenSSL equality in both string modes, the string
// removal rule, in-place use, failures that change nothing, and refused ciphertexts.
#include <gtest/gtest.h>

#include "tests/frontends/oracle.h"
#include "tests/support.h"

namespace {

using namespace Des;
using namespace FrontEndTest;

TEST(Strings, EveryLengthMatchesOpenSslAndRoundTripsInBothStringModes) {
    std::mt19937_64 rng(22);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (const std::size_t n : {4095u, 4096u, 4097u, 100000u}) lengths.push_back(n);
    for (const TCipherMode mode : kModes) {
        for (const std::size_t n : lengths) {
            Bytes data = TestSupport::RandomBytes(rng, n);
            if (n > 0) data.back() = static_cast<std::uint8_t>(n % 10);  // last bytes 0 to 9 survive too
            const std::string plain = AsString(data);
            const Bytes expected = OpenSsl(mode).Encrypt(Pkcs7Pad(data));
            ASSERT_EQ(expected.size(), 8 * (n / 8 + 1));

            TDES des;
            Prepare(des, mode, smNormal);
            std::string raw, text, back;
            ASSERT_EQ(des.EncryptString(plain, raw), OK);
            ASSERT_EQ(AsBytes(raw), expected) << int(mode) << " " << n;
            des.SetStringMode(smEncode);
            des.LoadIVByte(kIV, 8);
            ASSERT_EQ(des.EncryptString(plain, text), OK);
            EXPECT_EQ(text, des.EncodeString(raw));
            EXPECT_EQ(text.size(), (4 * expected.size() + 2) / 3);

            des.LoadIVByte(kIV, 8);
            ASSERT_EQ(des.DecryptString(text, back), OK);
            EXPECT_EQ(back, plain) << int(mode) << " " << n;
            des.SetStringMode(smNormal);
            des.LoadIVByte(kIV, 8);
            ASSERT_EQ(des.DecryptString(raw, back), OK);
            EXPECT_EQ(back, plain) << int(mode) << " " << n;
        }
    }
}

TEST(Strings, EmptyAndBlockSizedInputs) {
    TDES des;
    Prepare(des, CBC, smEncode);
    std::string out;
    ASSERT_EQ(des.EncryptString("", out), OK);
    EXPECT_EQ(out.size(), 11u);
    des.LoadIVByte(kIV, 8);
    std::string back = "not empty";
    ASSERT_EQ(des.DecryptString(out, back), OK);
    EXPECT_EQ(back, "");
    for (const auto& [n, chars] : {std::pair{7, 11}, {8, 22}, {16, 32}}) {
        ASSERT_EQ(des.EncryptString(std::string(static_cast<std::size_t>(n), 'x'), out), OK);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(chars)) << n;
    }
}

TEST(Strings, SameStringAsInputAndOutput) {
    for (const TStringMode sm : {smNormal, smEncode}) {
        TDES des;
        Prepare(des, CFB, sm);
        std::string s = "in place, any length";
        std::string copy;
        des.EncryptString(s, copy);
        des.LoadIVByte(kIV, 8);
        ASSERT_EQ(des.EncryptString(s, s), OK);
        EXPECT_EQ(s, copy);
        des.LoadIVByte(kIV, 8);
        ASSERT_EQ(des.DecryptString(s, s), OK);
        EXPECT_EQ(s, "in place, any length");
    }
}

// The last decrypted byte b decides: 1 to 8 drop b bytes, anything else exactly one.
TEST(Strings, RemovalRuleReadsOnlyTheLastByte) {
    const std::pair<int, std::size_t> cases[] = {{0, 15}, {1, 15}, {5, 11}, {8, 8}, {9, 15}, {16, 15}, {200, 15}, {255, 15}};
    for (const auto& [last, kept] : cases) {
        Bytes plain(16, 0xEE);  // padding bytes that do not match the count are not looked at
        plain[15] = static_cast<std::uint8_t>(last);
        const Bytes cipher = OpenSsl(ECB).Encrypt(plain);
        TDES des;
        Prepare(des, ECB);
        std::string out;
        ASSERT_EQ(des.DecryptString(AsString(cipher), out), OK);
        EXPECT_EQ(out, AsString(Bytes(plain.begin(), plain.begin() + static_cast<long>(kept)))) << last;
    }
}

TEST(Strings, FailuresLeaveOutputAndChainAlone) {
    struct Case {
        const char* what;
        bool key, iv;
        TStringMode sm;
        std::string input;
        bool decrypt;
        int expected;
    };
    const Case cases[] = {
        {"encrypt without key", false, true, smNormal, "abc", false, KEY_NOT_SET},
        {"decrypt without key", false, false, smNormal, std::string(8, 'c'), true, KEY_NOT_SET},
        {"encrypt without iv", true, false, smEncode, "abc", false, IV_NOT_SET},
        {"decrypt without iv", true, false, smEncode, "MK7XMK7XMK7", true, IV_NOT_SET},
        {"no key beats a bad ciphertext", false, false, smNormal, "", true, KEY_NOT_SET},
        {"empty raw ciphertext", true, true, smNormal, "", true, BAD_CIPHERTEXT},
        {"7 raw bytes", true, true, smNormal, std::string(7, 'c'), true, BAD_CIPHERTEXT},
        {"9 raw bytes", true, true, smNormal, std::string(9, 'c'), true, BAD_CIPHERTEXT},
        {"empty text", true, true, smEncode, "", true, BAD_CIPHERTEXT},
        {"one character decodes to nothing", true, true, smEncode, "M", true, BAD_CIPHERTEXT},
        {"ten characters decode to 7 bytes", true, true, smEncode, "MK7XMK7XMK", true, BAD_CIPHERTEXT},
    };
    for (const Case& c : cases) {
        TDES des;
        des.SetStringMode(c.sm);
        if (c.key) des.InitialiseByte(kKey, 8);
        if (c.iv) des.LoadIVByte(kIV, 8);
        const TBlock iv = TDESInspector(des).IV(), block = TDESInspector(des).Block();
        std::string out = "left as it was";
        EXPECT_EQ(c.decrypt ? des.DecryptString(c.input, out) : des.EncryptString(c.input, out), c.expected) << c.what;
        EXPECT_EQ(out, "left as it was") << c.what;
        EXPECT_EQ(TDESInspector(des).IV(), iv) << c.what;
        EXPECT_EQ(TDESInspector(des).Block(), block) << c.what;
    }
    TDES ecb;  // ECB needs no IV
    ecb.SetCipherMode(ECB);
    ecb.InitialiseByte(kKey, 8);
    std::string out, back;
    EXPECT_EQ(ecb.EncryptString("abc", out), OK);
    EXPECT_EQ(ecb.DecryptString(out, back), OK);
    EXPECT_EQ(back, "abc");
}

}  // namespace
