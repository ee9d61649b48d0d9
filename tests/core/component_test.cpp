// SPDX-License-Identifier: MIT
// Key loading, single blocks, Burn and version: result codes, folding, and what stays untouched.
#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

using namespace Des;
using namespace TestSupport;

const TBlock kPlain = BlockFromHex("4e6f772069732074");
const TBlock kSentinel{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22};

TBlock EncryptEcb(TDES& des, const TBlock& in) {
    des.SetCipherMode(ECB);
    TBlock out{};
    EXPECT_EQ(des.EncryptBlock(in, out), OK);
    return out;
}

TBlock EcbUnderKey(const std::vector<std::uint8_t>& key) {
    TDES des;
    EXPECT_EQ(des.InitialiseByte(key, static_cast<int>(key.size())), OK);
    return EncryptEcb(des, kPlain);
}

TEST(Component, NewInstanceHasNoKeyNoIvAndDefaultModes) {
    TDES des;
    EXPECT_EQ(des.CipherMode(), CBC);
    EXPECT_EQ(des.StringMode(), smEncode);
    EXPECT_EQ(des.GetVersion(), "1.10");
    TBlock out = kSentinel;
    EXPECT_EQ(des.EncryptBlock(kPlain, out), KEY_NOT_SET);
    EXPECT_EQ(des.DecryptBlock(kPlain, out), KEY_NOT_SET);
    EXPECT_EQ(out, kSentinel);
    des.SetCipherMode(ECB);
    EXPECT_EQ(des.EncryptBlock(kPlain, out), KEY_NOT_SET);  // the key check comes first in every mode
}

TEST(Component, ChecksRunKeyFirstThenIv) {
    TDES des;
    ASSERT_EQ(des.InitialiseString("key"), OK);
    TDESInspector s{des};
    for (const TCipherMode mode : {CBC, CFB, OFB}) {
        des.SetCipherMode(mode);
        TBlock out = kSentinel;
        EXPECT_EQ(des.EncryptBlock(kPlain, out), IV_NOT_SET);
        EXPECT_EQ(des.DecryptBlock(kPlain, out), IV_NOT_SET);
        EXPECT_EQ(out, kSentinel);
        EXPECT_EQ(s.IV(), TBlock{});  // the chain did not advance
    }
    des.SetCipherMode(ECB);
    TBlock out = kSentinel;
    EXPECT_EQ(des.EncryptBlock(kPlain, out), OK);
    EXPECT_NE(out, kSentinel);
}

TEST(Component, EmptyKeyLeavesThePreviousKeyInForce) {
    TDES des;
    EXPECT_EQ(des.InitialiseString(""), EMPTY_KEY);
    TBlock out;
    EXPECT_EQ(des.EncryptBlock(kPlain, out), KEY_NOT_SET);  // still no key

    ASSERT_EQ(des.InitialiseString("8bytekey"), OK);
    const TBlock before = EncryptEcb(des, kPlain);
    const std::vector<std::uint8_t> some{1, 2, 3};
    EXPECT_EQ(des.InitialiseString(""), EMPTY_KEY);
    EXPECT_EQ(des.InitialiseByte(some, 0), EMPTY_KEY);  // count 0, whatever the array holds
    EXPECT_EQ(EncryptEcb(des, kPlain), before);
}

TEST(Component, KeyFolding) {
    const std::vector<std::uint8_t> eight{'8', 'b', 'y', 't', 'e', 'k', 'e', 'y'};
    const TBlock folded_zero = EcbUnderKey({0, 0, 0, 0, 0, 0, 0, 0});

    struct Case {
        const char* what;
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> equivalent;  // 8 bytes
    } cases[] = {
        {"short key completed with zeros", {'a', 'b', 'c'}, {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {"nine bytes: byte 0 xor byte 8", {1, 2, 3, 4, 5, 6, 7, 8, 0x40}, {1 ^ 0x40, 2, 3, 4, 5, 6, 7, 8}},
        {"sixteen bytes, equal halves", {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"parity bits have no effect", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, {0x00, 0x22, 0x44, 0x66, 0x88, 0xAA, 0xCC, 0xEE}},
    };
    for (const auto& c : cases) EXPECT_EQ(EcbUnderKey(c.key), EcbUnderKey(c.equivalent)) << c.what;

    // The same bytes as text and as an array give the same key.
    TDES text;
    ASSERT_EQ(text.InitialiseString("8bytekey"), OK);
    EXPECT_EQ(EncryptEcb(text, kPlain), EcbUnderKey(eight));
    TDES nine;
    ASSERT_EQ(nine.InitialiseString(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x40", 9)), OK);
    EXPECT_EQ(EncryptEcb(nine, kPlain), EcbUnderKey({1 ^ 0x40, 2, 3, 4, 5, 6, 7, 8}));

    // A negative count folds nothing: the zero key, with OK.
    TDES negative;
    EXPECT_EQ(negative.InitialiseByte(eight, -3), OK);
    EXPECT_EQ(EncryptEcb(negative, kPlain), folded_zero);
}

// Folding into a word: every length up to three blocks, each block boundary on both sides, gives
// the byte-by-byte fold, all eight bits of each byte (the IV shows them; the key schedule ignores
// the parity bits).
TEST(Component, FoldingOfEveryLengthGivesTheByteByByteFold) {
    std::mt19937_64 rng(8);
    for (std::size_t length = 1; length <= 25; ++length) {
        const auto bytes = RandomBytes(rng, length);
        TBlock folded{};
        for (std::size_t i = 0; i < length; ++i) folded[i % 8] ^= bytes[i];
        TDES des, equivalent;
        des.LoadIVByte(bytes, static_cast<int>(length));
        EXPECT_EQ(TDESInspector(des).IV(), folded) << length << " bytes";
        ASSERT_EQ(des.InitialiseByte(bytes, static_cast<int>(length)), OK);
        ASSERT_EQ(equivalent.InitialiseByte(folded, 8), OK);
        EXPECT_EQ(TDESInspector(des).SubKeys(), TDESInspector(equivalent).SubKeys()) << length << " bytes";
    }
}

TEST(Component, CountAboveTheSpanIsCutToTheSpan) {
    const std::vector<std::uint8_t> key{'a', 'b', 'c', 'd'};
    TDES over;
    EXPECT_EQ(over.InitialiseByte(std::span(key).first(2), 1000), OK);
    EXPECT_EQ(EncryptEcb(over, kPlain), EcbUnderKey({'a', 'b'}));

    TDES iv_over, iv_exact;
    iv_over.InitialiseString("k");
    iv_exact.InitialiseString("k");
    iv_over.LoadIVByte(std::span(key).first(3), 9);
    iv_exact.LoadIVByte(key, 3);
    EXPECT_EQ(TDESInspector(iv_over).IV(), TDESInspector(iv_exact).IV());
}

TEST(Component, SameBlockAsInputAndOutput) {
    TDES des;
    des.InitialiseString("key");
    des.SetCipherMode(ECB);
    TBlock block = kPlain;
    const TBlock expected = EncryptEcb(des, kPlain);
    ASSERT_EQ(des.EncryptBlock(block, block), OK);
    EXPECT_EQ(block, expected);
    ASSERT_EQ(des.DecryptBlock(block, block), OK);
    EXPECT_EQ(block, kPlain);
}

TEST(Component, BurnWipesKeyAndChainButKeepsModes) {
    TDES des;
    des.InitialiseString("secret key");
    des.LoadIVString("iv");
    des.SetCipherMode(OFB);
    des.SetStringMode(smNormal);
    TBlock out;
    ASSERT_EQ(des.EncryptBlock(kPlain, out), OK);
    des.Burn();

    TDESInspector s{des};
    EXPECT_FALSE(s.KeySet());
    EXPECT_FALSE(s.IVSet());
    const auto all_zero = [](const auto& a) { return std::all_of(a.begin(), a.end(), [](auto b) { return b == 0; }); };
    EXPECT_TRUE(all_zero(s.IV()) && all_zero(s.SaveBlock()) && all_zero(s.Block()));
    for (const auto& k : s.SubKeys()) EXPECT_TRUE(all_zero(k));
    EXPECT_TRUE(all_zero(s.C()) && all_zero(s.D()) && all_zero(s.InBits()) && all_zero(s.OutBits()));
    EXPECT_TRUE(all_zero(s.L()) && all_zero(s.R()) && all_zero(s.RoundOut()));
    EXPECT_TRUE(all_zero(s.Schedule().encrypt) && all_zero(s.Schedule().decrypt));
    EXPECT_EQ(des.CipherMode(), OFB);
    EXPECT_EQ(des.StringMode(), smNormal);

    EXPECT_EQ(des.EncryptBlock(kPlain, out), KEY_NOT_SET);
    des.InitialiseString("new key");
    EXPECT_EQ(des.EncryptBlock(kPlain, out), IV_NOT_SET);  // the IV went with the burn
    des.LoadIVString("");
    EXPECT_EQ(des.EncryptBlock(kPlain, out), OK);
}

TEST(Component, NewKeyDoesNotRestartTheChain) {
    // Two blocks under key A, then one under key B, against the same blocks with the chaining
    // register handed over by hand.
    TDES chained;
    chained.InitialiseString("key A");
    chained.LoadIVString("iv");
    TBlock c1, c2, c3;
    chained.EncryptBlock(kPlain, c1);
    chained.EncryptBlock(kPlain, c2);
    chained.InitialiseString("key B");
    chained.EncryptBlock(kPlain, c3);

    TDES fresh;
    fresh.InitialiseString("key B");
    fresh.LoadIVByte(c2, 8);
    TBlock expected;
    fresh.EncryptBlock(kPlain, expected);
    EXPECT_EQ(c3, expected);
}

}  // namespace
