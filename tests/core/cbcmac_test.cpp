// SPDX-License-Identifier: MIT
// The CBC-MAC: its checks and their order, its value through a chain, and its text form.
#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

using namespace Des;
using namespace TestSupport;

const TBlock kPlain = BlockFromHex("0123456789abcdef");

struct MacResult {
    int block_code;
    TBlock block;
    int text_code;
    std::string text;
};

MacResult ReadMac(const TDES& des) {
    MacResult r{0, {1, 1, 1, 1, 1, 1, 1, 1}, 0, "stale"};
    r.block_code = des.CBCMACBlock(r.block);
    r.text_code = des.CBCMACString(r.text);
    return r;
}

TEST(CbcMac, ChecksInOrderWithZeroOutputs) {
    struct Case {
        const char* what;
        TCipherMode mode;
        bool key, iv;
        int expected;
    } cases[] = {
        {"ECB, no key", ECB, false, false, NOT_CBC_MODE}, {"CFB, keyed", CFB, true, true, NOT_CBC_MODE},
        {"OFB, keyed", OFB, true, true, NOT_CBC_MODE},    {"CBC, no key, no IV", CBC, false, false, KEY_NOT_SET},
        {"CBC, no key, IV", CBC, false, true, KEY_NOT_SET}, {"CBC, key, no IV", CBC, true, false, IV_NOT_SET},
    };
    for (const auto& c : cases) {
        TDES des;
        des.SetCipherMode(c.mode);
        if (c.key) des.InitialiseString("key");
        if (c.iv) des.LoadIVString("iv");
        const MacResult r = ReadMac(des);
        EXPECT_EQ(r.block_code, c.expected) << c.what;
        EXPECT_EQ(r.text_code, c.expected) << c.what;
        EXPECT_EQ(r.block, TBlock{}) << c.what;
        EXPECT_EQ(r.text, "0000000000000000") << c.what;
    }
}

TEST(CbcMac, ValueThroughAChain) {
    TDES des;
    des.InitialiseString("key");
    des.LoadIVByte(std::vector<std::uint8_t>{0x0A, 0xB1, 2, 3, 4, 5, 6, 0xFF}, 8);
    MacResult r = ReadMac(des);
    EXPECT_EQ(r.block_code, OK);
    EXPECT_EQ(r.text, "0AB10203040506FF");  // right after the load the MAC is the IV

    TBlock c1;
    des.EncryptBlock(kPlain, c1);
    EXPECT_EQ(ReadMac(des).block, c1);
    EXPECT_EQ(ReadMac(des).block, c1);  // reading twice changes nothing
    TBlock c2;
    des.EncryptBlock(kPlain, c2);

    TDES unread;  // the same chain, never read: the same blocks
    unread.InitialiseString("key");
    unread.LoadIVByte(std::vector<std::uint8_t>{0x0A, 0xB1, 2, 3, 4, 5, 6, 0xFF}, 8);
    TBlock u1, u2;
    unread.EncryptBlock(kPlain, u1);
    unread.EncryptBlock(kPlain, u2);
    EXPECT_EQ(u2, c2);

    // The receiver reads the sender's MAC after decrypting.
    TDES receiver;
    receiver.InitialiseString("key");
    receiver.LoadIVByte(std::vector<std::uint8_t>{0x0A, 0xB1, 2, 3, 4, 5, 6, 0xFF}, 8);
    TBlock p;
    receiver.DecryptBlock(c1, p);
    receiver.DecryptBlock(c2, p);
    EXPECT_EQ(ReadMac(receiver).text, ReadMac(des).text);

    des.Burn();
    EXPECT_EQ(ReadMac(des).block_code, KEY_NOT_SET);
}

TEST(CbcMac, TextForEveryByteValue) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int v = 0; v < 256; ++v) {
        TDES des;
        des.InitialiseString("k");
        const std::vector<std::uint8_t> iv(8, static_cast<std::uint8_t>(v));
        des.LoadIVByte(iv, 8);
        std::string text;
        ASSERT_EQ(des.CBCMACString(text), OK);
        std::string pair{digits[v >> 4], digits[v & 15]};
        std::string expected;
        for (int i = 0; i < 8; ++i) expected += pair;
        EXPECT_EQ(text, expected);
    }
}

TEST(CbcMac, SwitchingToCbcReadsTheRegisterAsLeft) {
    TDES des;
    des.SetCipherMode(OFB);
    des.InitialiseString("key");
    des.LoadIVString("iv");
    TBlock c;
    des.EncryptBlock(kPlain, c);
    des.SetCipherMode(CBC);
    TBlock mac;
    ASSERT_EQ(des.CBCMACBlock(mac), OK);
    TBlock keystream;  // OFB leaves E(V) in the register: ciphertext xor plaintext
    for (int i = 0; i < 8; ++i) keystream[i] = c[i] ^ kPlain[i];
    EXPECT_EQ(mac, keystream);
}

}  // namespace
