// SPDX-License-Identifier: MIT
// After Burn, and after destruction, no byte of the key schedule or the chaining state is left in
// the object's storage. The test builds the instance in a buffer of its own so that the bytes can
// be read after the destructor has run.
#include <gtest/gtest.h>

#include <new>

#include "tests/reliability/secret_regions.h"
#include "tests/support.h"

namespace {

using WipeSupport::AllZero;
using WipeSupport::SecretRegions;

using namespace Des;

bool Contains(const std::uint8_t* storage, std::size_t size, const TBlock& needle) {
    return std::search(storage, storage + size, needle.begin(), needle.end()) != storage + size;
}

void UseInstance(TDES& des, const TBlock& key, const TBlock& iv) {
    des.InitialiseByte(key, 8);
    des.LoadIVByte(iv, 8);
    TBlock block{1, 2, 3, 4, 5, 6, 7, 8};
    for (TCipherMode mode : {CBC, CFB, OFB, ECB}) {
        des.SetCipherMode(mode);
        des.EncryptBlock(block, block);
        des.DecryptBlock(block, block);
    }
    des.SetCipherMode(CBC);
}

TEST(Wipe, BurnAndDestructionLeaveNoSecret) {
    const TBlock key{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const TBlock iv{0xA5, 0x5A, 0xC3, 0x3C, 0x0F, 0xF0, 0x69, 0x96};
    for (const bool burn_first : {true, false}) {
        alignas(TDES) std::uint8_t storage[sizeof(TDES)];
        auto* des = new (storage) TDES(nullptr);
        UseInstance(*des, key, iv);
        const auto regions = SecretRegions(*des);
        ASSERT_FALSE(AllZero(storage, regions));  // the fields held secrets before
        TBlock mac;
        ASSERT_EQ(des->CBCMACBlock(mac), OK);
        if (burn_first) {
            des->Burn();
            EXPECT_TRUE(AllZero(storage, regions));
        }
        des->~TDES();
        EXPECT_TRUE(AllZero(storage, regions)) << "burn first: " << burn_first;
        EXPECT_FALSE(Contains(storage, sizeof storage, mac));
        EXPECT_FALSE(Contains(storage, sizeof storage, iv));
    }
}

// Loading a new key drops the old key's bitsliced masks at once: a run of a serial mode alone
// afterwards would never rebuild (and so overwrite) them.
TEST(Wipe, ANewKeyLeavesNoneOfTheOldBitslicedSchedule) {
    TDES des;
    des.InitialiseByte(TBlock{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1}, 8);
    des.SetCipherMode(ECB);
    ASSERT_EQ(des.EncryptBuffer(TDES::MaxBufferCount - 8), OK);  // 512 blocks: bitsliced where the CPU can
    const auto& sliced = TDESInspector(des).Schedule().sliced;
    if (!TDESInspector(des).Schedule().sliced_ready) GTEST_SKIP() << "the scalar engine path is in force";
    ASSERT_FALSE(std::all_of(sliced.begin(), sliced.end(), [](std::uint64_t m) { return m == 0; }));
    des.InitialiseByte(TBlock{0x0E, 0x32, 0x92, 0x32, 0xEA, 0x6D, 0x0D, 0x73}, 8);
    EXPECT_TRUE(std::all_of(sliced.begin(), sliced.end(), [](std::uint64_t m) { return m == 0; }));
}

}  // namespace
