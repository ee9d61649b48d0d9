// SPDX-License-Identifier: MIT
// The chaining register: IV loading, folding, and how the chain runs across calls and modes.
#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

using namespace Des;
using namespace TestSupport;

const TBlock kPlain = BlockFromHex("0123456789abcdef");
constexpr TCipherMode kChained[] = {CBC, CFB, OFB};

std::pair<TBlock, TBlock> EncryptTwice(TDES& des, const TBlock& p) {
    TBlock a, b;
    EXPECT_EQ(des.EncryptBlock(p, a), OK);
    EXPECT_EQ(des.EncryptBlock(p, b), OK);
    return {a, b};
}

TEST(Modes, EcbNeedsNoIvAndRepeatsBlocks) {
    TDES des;
    des.SetCipherMode(ECB);
    des.InitialiseString("key");
    const auto [a, b] = EncryptTwice(des, kPlain);
    EXPECT_EQ(a, b);
    des.LoadIVString("any iv");
    TBlock c;
    des.EncryptBlock(kPlain, c);
    EXPECT_EQ(c, a);  // loading an IV changes no ECB result
    EXPECT_EQ(TDESInspector(des).IV(), (TBlock{'a', 'n', 'y', ' ', 'i', 'v', 0, 0}));  // and ECB leaves the register alone
}

TEST(Modes, ChainedModesNeverRepeatAndReloadingRestarts) {
    for (const TCipherMode mode : kChained) {
        TDES des;
        des.SetCipherMode(mode);
        des.InitialiseString("key");
        des.LoadIVString("iv text");
        const auto [a, b] = EncryptTwice(des, kPlain);
        EXPECT_NE(a, b) << int(mode);
        // Reloading the same IV, as text or as bytes, restarts the chain whatever came between.
        des.LoadIVByte(std::vector<std::uint8_t>{'i', 'v', ' ', 't', 'e', 'x', 't'}, 7);
        EXPECT_EQ(EncryptTwice(des, kPlain), std::make_pair(a, b)) << int(mode);
    }
}

TEST(Modes, IvFolding) {
    TDES text, bytes, longer, empty, zero_count;
    text.LoadIVString("ABCDEFGH");
    bytes.LoadIVByte(std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 8);
    EXPECT_EQ(TDESInspector(text).IV(), TDESInspector(bytes).IV());
    longer.LoadIVString(std::string("ABCDEFGH") + '\x01' + '\x02');
    EXPECT_EQ(TDESInspector(longer).IV(), (TBlock{'A' ^ 1, 'B' ^ 2, 'C', 'D', 'E', 'F', 'G', 'H'}));
    empty.LoadIVString("");
    zero_count.LoadIVByte(std::vector<std::uint8_t>{1, 2}, 0);
    for (TDES* d : {&empty, &zero_count}) {
        EXPECT_TRUE(TDESInspector(*d).IVSet());
        EXPECT_EQ(TDESInspector(*d).IV(), TBlock{});
        d->InitialiseString("k");
        TBlock out;
        EXPECT_EQ(d->EncryptBlock(kPlain, out), OK);
    }
    TDES keyed;
    keyed.InitialiseString("k");
    keyed.LoadIVString("x");
    EXPECT_TRUE(TDESInspector(keyed).KeySet());  // an IV load leaves the key alone
}

TEST(Modes, DecryptingNeedsTheIvReloaded) {
    for (const TCipherMode mode : kChained) {
        TDES des;
        des.SetCipherMode(mode);
        des.InitialiseString("key");
        des.LoadIVString("iv");
        TBlock c, p;
        des.EncryptBlock(kPlain, c);
        des.DecryptBlock(c, p);
        EXPECT_NE(p, kPlain) << int(mode);
        des.LoadIVString("iv");
        des.DecryptBlock(c, p);
        EXPECT_EQ(p, kPlain) << int(mode);
    }
}

TEST(Modes, OfbEncryptionIsItsOwnInverse) {
    TDES des;
    des.SetCipherMode(OFB);
    des.InitialiseString("key");
    des.LoadIVString("iv");
    TBlock c, p;
    des.EncryptBlock(kPlain, c);
    des.LoadIVString("iv");
    des.EncryptBlock(c, p);
    EXPECT_EQ(p, kPlain);
}

TEST(Modes, BurnForgetsTheIvEvenAfterANewKey) {
    TDES des;
    des.InitialiseString("key");
    des.LoadIVString("iv");
    des.Burn();
    des.InitialiseString("key");
    for (const TCipherMode mode : kChained) {
        des.SetCipherMode(mode);
        TBlock out;
        EXPECT_EQ(des.EncryptBlock(kPlain, out), IV_NOT_SET);
    }
}

TEST(Modes, SwitchingModeContinuesFromTheRegister) {
    // CBC then CFB: the CFB step starts from the CBC ciphertext.
    TDES des;
    des.InitialiseString("key");
    des.LoadIVString("iv");
    TBlock c1, c2;
    des.EncryptBlock(kPlain, c1);
    des.SetCipherMode(CFB);
    des.EncryptBlock(kPlain, c2);

    TDES check;
    check.InitialiseString("key");
    check.SetCipherMode(CFB);
    check.LoadIVByte(c1, 8);
    TBlock expected;
    check.EncryptBlock(kPlain, expected);
    EXPECT_EQ(c2, expected);
}

}  // namespace
