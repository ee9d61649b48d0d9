// SPDX-License-Identifier: MIT
// EncryptBuffer / DecryptBuffer: in place on the first `count` bytes, the chain across calls,
// the checks, and the refused counts.
#include <gtest/gtest.h>

#include <climits>

#include "tests/frontends/oracle.h"
#include "tests/support.h"

namespace {

using namespace Des;
using namespace FrontEndTest;

Bytes Snapshot(TDES& des) { return {des.Buffer().begin(), des.Buffer().end()}; }

void Fill(TDES& des, std::mt19937_64& rng) {
    for (auto& b : des.Buffer()) b = static_cast<std::uint8_t>(rng());
}

TEST(WorkBuffer, TransformsExactlyTheCountInPlaceAsOpenSslAndBlockByBlock) {
    std::mt19937_64 rng(4105);
    for (const TCipherMode mode : kModes) {
        for (const int count : {8, 16, 4096, 4104}) {
            TDES des, single;
            Prepare(des, mode);
            Prepare(single, mode);
            OpenSsl ref(mode);
            Fill(des, rng);
            const Bytes before = Snapshot(des);
            const Bytes plain(before.begin(), before.begin() + count);

            ASSERT_EQ(des.EncryptBuffer(count), OK);
            const Bytes after = Snapshot(des);
            EXPECT_EQ(Bytes(after.begin(), after.begin() + count), ref.Encrypt(plain)) << int(mode) << " " << count;
            EXPECT_TRUE(std::equal(after.begin() + count, after.end(), before.begin() + count));  // the rest untouched
            EXPECT_EQ(TDESInspector(des).BufferPtr(), des.Buffer().data());

            // The same state as count/8 single steps.
            TBlock out{};
            for (int i = 0; i < count; i += 8) {
                TBlock in;
                std::copy_n(plain.begin() + i, 8, in.begin());
                single.EncryptBlock(in, out);
            }
            EXPECT_EQ(TDESInspector(des).IV(), TDESInspector(single).IV());
            EXPECT_EQ(TDESInspector(des).Block(), out);

            des.LoadIVByte(kIV, 8);
            ASSERT_EQ(des.DecryptBuffer(count), OK);
            EXPECT_EQ(Snapshot(des), before) << int(mode) << " " << count;
        }
    }
}

TEST(WorkBuffer, ChainRunsAcrossCallsAndAnIvReloadRestartsIt) {
    for (const TCipherMode mode : kModes) {
        TDES des;
        Prepare(des, mode);
        const auto run = [&] {
            std::fill(des.Buffer().begin(), des.Buffer().begin() + 16, std::uint8_t{0x42});
            EXPECT_EQ(des.EncryptBuffer(16), OK);
            return Bytes(des.Buffer().begin(), des.Buffer().begin() + 16);
        };
        const Bytes first = run(), second = run();
        des.LoadIVByte(kIV, 8);
        const Bytes again = run();
        EXPECT_EQ(again, first) << int(mode);
        if (mode == ECB) {
            EXPECT_EQ(second, first);
            EXPECT_TRUE(std::equal(first.begin(), first.begin() + 8, first.begin() + 8));  // equal blocks, equal ciphertext
        } else {
            EXPECT_NE(second, first) << int(mode);
        }
    }
}

TEST(WorkBuffer, FailedChecksAndRefusedCountsChangeNothing) {
    std::mt19937_64 rng(7);
    struct Case {
        const char* what;
        bool key, iv;
        TCipherMode mode;
        int count, expected;
    };
    const Case cases[] = {
        {"no key", false, true, CBC, 8, KEY_NOT_SET},
        {"no key before a bad count", false, false, ECB, 7, KEY_NOT_SET},
        {"no iv", true, false, CBC, 8, IV_NOT_SET},
        {"no iv in OFB", true, false, OFB, 4104, IV_NOT_SET},
        {"count 0", true, true, CBC, 0, BAD_COUNT},
        {"count -8", true, true, CBC, -8, BAD_COUNT},
        {"count 7", true, true, ECB, 7, BAD_COUNT},
        {"count 4100", true, true, CFB, 4100, BAD_COUNT},
        {"count 4112", true, true, OFB, 4112, BAD_COUNT},
        {"count INT_MAX", true, true, CBC, INT_MAX, BAD_COUNT},
        {"count INT_MIN", true, true, CBC, INT_MIN, BAD_COUNT},
    };
    for (const Case& c : cases) {
        for (const bool decrypt : {false, true}) {
            TDES des;
            des.SetCipherMode(c.mode);
            if (c.key) des.InitialiseByte(kKey, 8);
            if (c.iv) des.LoadIVByte(kIV, 8);
            Fill(des, rng);
            const Bytes before = Snapshot(des);
            const TBlock iv = TDESInspector(des).IV(), block = TDESInspector(des).Block();
            EXPECT_EQ(decrypt ? des.DecryptBuffer(c.count) : des.EncryptBuffer(c.count), c.expected) << c.what;
            EXPECT_EQ(Snapshot(des), before) << c.what;
            EXPECT_EQ(TDESInspector(des).IV(), iv) << c.what;
            EXPECT_EQ(TDESInspector(des).Block(), block) << c.what;
            EXPECT_EQ(TDESInspector(des).BufferPtr(), nullptr) << c.what;
        }
    }
    TDES ecb;  // ECB needs no IV
    ecb.SetCipherMode(ECB);
    ecb.InitialiseByte(kKey, 8);
    EXPECT_EQ(ecb.EncryptBuffer(8), OK);
}

TEST(WorkBuffer, BurnKeepsTheBuffer) {
    TDES des;
    Prepare(des, CBC);
    des.Buffer()[0] = 1;
    des.Buffer()[4104] = 2;
    des.Burn();
    EXPECT_EQ(des.Buffer()[0], 1);
    EXPECT_EQ(des.Buffer()[4104], 2);
    EXPECT_EQ(des.EncryptBuffer(8), KEY_NOT_SET);
}

}  // namespace
