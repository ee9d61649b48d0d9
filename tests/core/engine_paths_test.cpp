// SPDX-License-Identifier: MIT
// The engines behind the bulk form: the S-box circuits on all 64 inputs, each bitsliced engine's
// batch against OpenSSL, every mode and direction on every engine path the CPU has, for run
// lengths around the batch widths, and the key schedule each path builds. (The whole core suite
// also runs once per path, by DES_ENGINE.)
#include <gtest/gtest.h>

#include <algorithm>

#include "des/core/cipher_core.h"
#include "des/engine/bitslice/sboxes.h"
#include "des/engine/key_schedule.h"
#include "des/engine/engine_select.h"
#include "tests/frontends/oracle.h"
#include "tests/reference_model.h"
#include "tests/support.h"

namespace Des::detail {
// Test names and messages show the path by name.
void PrintTo(EnginePath path, std::ostream* os) { *os << EnginePathName(path); }
}  // namespace Des::detail

namespace {

using namespace Des;
using namespace TestSupport;
using Des::detail::EnginePath;

// Plain 64-bit gates, written here rather than taken from an engine.
struct TestGates {
    using V = std::uint64_t;
    static V And(V a, V b) { return a & b; }
    static V Or(V a, V b) { return a | b; }
    static V Xor(V a, V b) { return a ^ b; }
    static V Not(V a) { return ~a; }
    static V AndNot(V a, V b) { return a & ~b; }
    static V Xor3(V a, V b, V c) { return a ^ b ^ c; }
};

using Circuit = void (*)(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                         std::uint64_t&, std::uint64_t&, std::uint64_t&, std::uint64_t&);

TEST(EnginePaths, SBoxCircuitsMatchTheTablesOnAllInputs) {
    using namespace Des::detail::bitslice;
    const Circuit circuits[8] = {S1<TestGates, std::uint64_t>, S2<TestGates, std::uint64_t>, S3<TestGates, std::uint64_t>,
                                 S4<TestGates, std::uint64_t>, S5<TestGates, std::uint64_t>, S6<TestGates, std::uint64_t>,
                                 S7<TestGates, std::uint64_t>, S8<TestGates, std::uint64_t>};
    // Lane x carries the six-bit input x, its first bit (a1) the most significant.
    std::uint64_t a[6] = {};
    for (unsigned x = 0; x < 64; ++x)
        for (unsigned j = 0; j < 6; ++j)
            if ((x >> (5 - j)) & 1) a[j] |= 1ull << x;
    for (unsigned s = 0; s < 8; ++s) {
        // Start from arbitrary outputs: the circuits XOR into them.
        const std::uint64_t start[4] = {0x0123456789ABCDEFull, ~0ull, 0, 0xF0F0F0F00F0F0F0Full};
        std::uint64_t o[4] = {start[0], start[1], start[2], start[3]};
        circuits[s](a[0], a[1], a[2], a[3], a[4], a[5], o[0], o[1], o[2], o[3]);
        for (unsigned x = 0; x < 64; ++x) {
            const unsigned row = ((x >> 4) & 2u) | (x & 1u), column = (x >> 1) & 15u;
            const unsigned expected = SBOX[64 * s + 16 * row + column];
            unsigned got = 0;
            for (unsigned b = 0; b < 4; ++b) got = (got << 1) | static_cast<unsigned>(((o[b] ^ start[b]) >> x) & 1);
            EXPECT_EQ(got, expected) << "S" << s + 1 << " input " << x;
        }
    }
}

// OpenSSL on whole buffers in one mode and direction, from `iv`.
std::vector<std::uint8_t> OpenSslRun(TCipherMode mode, const TBlock& key, const TBlock& iv, bool decrypt,
                                     const std::vector<std::uint8_t>& in) {
    FrontEndTest::OpenSsl ref(mode, key, iv);
    return decrypt ? ref.Decrypt(in) : ref.Encrypt(in);
}

class EnginePathTest : public ::testing::TestWithParam<EnginePath> {
protected:
    void SetUp() override {
        if (!detail::EnginePathAvailable(GetParam()))
            GTEST_SKIP() << detail::EnginePathName(GetParam()) << ": this CPU or build has no such engine path";
        ASSERT_TRUE(detail::ForceEnginePath(GetParam()));
    }
    void TearDown() override { detail::UnforceEnginePath(); }
};

// The bitsliced paths, which run blocks in batches (the scalar path has none).
class SlicedEnginePathTest : public EnginePathTest {};

// One batch straight through the engine, against OpenSSL block by block: the transposes and the
// key masks, in both directions, in place.
TEST_P(SlicedEnginePathTest, OneBatchMatchesOpenSsl) {
    const auto* engine = detail::ActiveSlicedEngine();
    ASSERT_NE(engine, nullptr);
    std::mt19937_64 rng(static_cast<unsigned>(GetParam()) + 1);
    for (int trial = 0; trial < 4; ++trial) {
        const TBlock key = RandomBlock(rng);
        detail::KeySchedule ks{};
        TDES des;
        TDESInspector(des).SetKey(key);
        ks = TDESInspector(des).Schedule();
        detail::BuildSlicedKeys(ks);
        for (const bool decrypt : {false, true}) {
            auto data = RandomBytes(rng, 8 * engine->lanes);
            const auto expected = OpenSslRun(ECB, key, TBlock{}, decrypt, data);
            const detail::bitslice::SlicedKeys keys{{decrypt ? ks.sliced.data() + 15 * 48 : ks.sliced.data()},
                                                    {decrypt ? -48 : 48}, 1};
            engine->crypt(data.data(), data.data(), keys, nullptr);
            ASSERT_EQ(ToHex(data), ToHex(expected)) << "decrypt " << decrypt;
        }
    }
}

// Each lane under its own key, straight through the engine, against OpenSSL block by block. The
// keys are sliced as the blocks are, so a transpose that orders the lanes of the keys otherwise
// than those of the blocks, or the way out otherwise than the way in, shows here. DES both ways,
// and three-key Triple DES both ways (E D E, and D E D from the last key).
TEST_P(SlicedEnginePathTest, EachLaneUnderItsOwnKeyMatchesOpenSsl) {
    const auto* engine = detail::ActiveSlicedEngine();
    ASSERT_NE(engine, nullptr);
    const std::size_t lanes = engine->lanes;
    std::mt19937_64 rng(static_cast<unsigned>(GetParam()) + 7);
    std::vector<std::uint8_t> key_rows[3], key_words[3];
    for (unsigned s = 0; s < 3; ++s) {
        key_rows[s] = RandomBytes(rng, 8 * lanes);
        key_words[s].resize(8 * lanes);
        engine->slice_keys(key_rows[s].data(), key_words[s].data());
    }
    struct Case {
        unsigned stages;
        std::array<bool, 3> decrypt;
    };
    for (const Case c : {Case{1, {false, false, false}}, Case{1, {true, false, false}}, Case{3, {false, true, false}},
                         Case{3, {true, false, true}}}) {
        auto data = RandomBytes(rng, 8 * lanes);
        std::vector<std::uint8_t> expected(data.size());
        for (std::size_t i = 0; i < lanes; ++i) {
            DES_key_schedule ks[3];
            for (unsigned s = 0; s < 3; ++s)
                DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key_rows[s].data() + 8 * i), &ks[s]);
            auto* in = reinterpret_cast<const_DES_cblock*>(data.data() + 8 * i);
            auto* out = reinterpret_cast<DES_cblock*>(expected.data() + 8 * i);
            if (c.stages == 1) DES_ecb_encrypt(in, out, &ks[0], c.decrypt[0] ? DES_DECRYPT : DES_ENCRYPT);
            else if (!c.decrypt[0]) DES_ecb3_encrypt(in, out, &ks[0], &ks[1], &ks[2], DES_ENCRYPT);
            else DES_ecb3_encrypt(in, out, &ks[2], &ks[1], &ks[0], DES_DECRYPT);
        }
        const detail::bitslice::LaneKeys keys{{key_words[0].data(), key_words[1].data(), key_words[2].data()},
                                              c.decrypt, c.stages};
        engine->crypt_lanes(data.data(), data.data(), keys);
        ASSERT_EQ(ToHex(data), ToHex(expected)) << "stages " << c.stages << ", first stage deciphers " << c.decrypt[0];
    }
}

// The bulk form on lengths around the batch widths and the scalar thresholds, separate and in
// place, against OpenSSL, with the chaining register after the run.
TEST_P(EnginePathTest, EveryModeAndLengthMatchesOpenSsl) {
    std::mt19937_64 rng(1000 + static_cast<unsigned>(GetParam()));
    constexpr std::size_t lengths[] = {1, 2, 3, 15, 16, 17, 23, 24, 25, 39, 40, 41, 63, 64, 65, 127, 200,
                                       255, 256, 257, 300, 511, 512, 513, 600, 767, 1024, 1031, 1537};
    for (const TCipherMode mode : {ECB, CBC, CFB, OFB}) {
        for (const bool decrypt : {false, true}) {
            for (const std::size_t blocks : lengths) {
                for (const bool in_place : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " decrypt " << decrypt << " blocks " << blocks
                                                    << " in place " << in_place);
                    const TBlock key = RandomBlock(rng), iv = RandomBlock(rng);
                    TDES des;
                    des.InitialiseByte(key, 8);
                    des.LoadIVByte(iv, 8);
                    des.SetCipherMode(mode);
                    auto data = RandomBytes(rng, 8 * blocks);
                    FrontEndTest::OpenSsl ref(mode, key, iv);
                    const auto expected = decrypt ? ref.Decrypt(data) : ref.Encrypt(data);
                    std::vector<std::uint8_t> separate(data.size());
                    std::uint8_t* out = in_place ? data.data() : separate.data();
                    TDESInspector s{des};
                    decrypt ? s.DecryptBlocks(data.data(), out, blocks) : s.EncryptBlocks(data.data(), out, blocks);
                    ASSERT_EQ(ToHex(std::span<const std::uint8_t>(out, data.size())), ToHex(expected));
                    // The chaining register ends where OpenSSL's does: the last ciphertext block (CBC,
                    // CFB) or keystream block (OFB).
                    if (mode != ECB) {
                        EXPECT_EQ(ToHex(s.IV()), ToHex(ref.Register()));
                    }
                }
            }
        }
    }
}

// A key loaded after a bitsliced run must not leave the previous key's bitsliced schedule in use.
TEST_P(EnginePathTest, NewKeyRebuildsTheBitslicedSchedule) {
    std::mt19937_64 rng(77);
    TDES des;
    des.SetCipherMode(ECB);
    for (int trial = 0; trial < 3; ++trial) {
        const TBlock key = RandomBlock(rng);
        des.InitialiseByte(key, 8);
        auto data = RandomBytes(rng, 8 * 1100);
        const auto expected = OpenSslRun(ECB, key, TBlock{}, false, data);
        TDESInspector(des).EncryptBlocks(data.data(), data.data(), 1100);
        ASSERT_EQ(ToHex(data), ToHex(expected)) << "key " << trial;
    }
    des.Burn();  // the all-zero key from here
    auto data = RandomBytes(rng, 8 * 700);
    const auto expected = OpenSslRun(ECB, TBlock{}, TBlock{}, true, data);
    TDESInspector(des).DecryptBlocks(data.data(), data.data(), 700);
    EXPECT_EQ(ToHex(data), ToHex(expected));
}

// Each path builds its own key schedule. On each single-bit key and its complement, every
// entry of C, D and K1..K16 is the model's, and the key words are the model's subkeys in the
// engine's layout (ExpandedKeyWordByGroups), reversed for decryption: a misplaced bit shows as
// one wrong entry. The same for the schedule built without the work areas (the cipher core's),
// and for the shift-group form of the subkeys, which builds them where no vector form is built.
TEST_P(EnginePathTest, KeyScheduleOfEverySingleBitKeyMatchesTheModel) {
    for (int bit = 0; bit < 64; ++bit) {
        for (const bool complement : {false, true}) {
            TBlock key{};
            key[bit / 8] = static_cast<std::uint8_t>(0x80u >> (bit % 8));
            if (complement)
                for (auto& byte : key) byte = static_cast<std::uint8_t>(~byte);
            TDES des;
            ASSERT_EQ(des.InitialiseByte(key, 8), OK);
            RefModel::Model model;
            model.SetKey(key);
            TDESInspector s{des};
            detail::KeySchedule plain{};
            core::BuildKeySchedule(key.data(), plain);
            std::array<std::uint64_t, 16> by_groups{};
            detail::ForEachSubkey(detail::PermutedChoice1(key.data()), [&](unsigned n, std::uint64_t k) { by_groups[n] = k; });
            const std::string what = "key " + ToHex(key);
            ASSERT_TRUE(std::equal(s.C().begin(), s.C().end(), model.c.begin())) << what << ": FC";
            ASSERT_TRUE(std::equal(s.D().begin(), s.D().end(), model.d.begin())) << what << ": FD";
            for (unsigned n = 0; n < 16; ++n) {
                const auto& k = model.subkeys[n];
                ASSERT_TRUE(std::equal(s.SubKeys()[n].begin(), s.SubKeys()[n].end(), k.begin())) << what << ": K" << n + 1;
                std::uint64_t packed = 0;
                for (const std::uint8_t b : k) packed = (packed << 1) | b;
                const std::uint64_t word = detail::ExpandedKeyWordByGroups(packed);
                const auto& ks = s.Schedule();
                ASSERT_EQ(ks.encrypt[n], word) << what << ": round " << n + 1;
                ASSERT_EQ(ks.decrypt[15 - n], word) << what << ": round " << n + 1;
                ASSERT_EQ(plain.encrypt[n], word) << what << ": round " << n + 1 << ", no work areas";
                ASSERT_EQ(plain.decrypt[15 - n], word) << what << ": round " << n + 1 << ", no work areas";
                ASSERT_EQ(by_groups[n], packed) << what << ": K" << n + 1 << " by shift groups";
            }
            EXPECT_FALSE(s.Schedule().sliced_ready) << what;
        }
    }
}

// The forms that build the work areas without AVX2, whichever of them this CPU's paths take: the
// planes' moves (where there are no byte shuffles) and the byte shuffles (SSSE3, NEON), on each
// single-bit key and its complement, against the model.
TEST(KeyScheduleForms, WorkAreasWithoutAvx2MatchTheModel) {
    for (int bit = 0; bit < 64; ++bit) {
        for (const bool complement : {false, true}) {
            TBlock key{};
            key[bit / 8] = static_cast<std::uint8_t>(0x80u >> (bit % 8));
            if (complement)
                for (auto& byte : key) byte = static_cast<std::uint8_t>(~byte);
            RefModel::Model model;
            model.SetKey(key);
            const std::string what = "key " + ToHex(key);
            std::array<std::array<std::uint8_t, 48>, 16> subkeys{};
            detail::KeySchedule ks{};
#ifdef DES_KEY_SCHEDULE_PLANES
            detail::KeySchedulePlanes(detail::PermutedChoice1(key.data()), subkeys, ks);
            for (unsigned n = 0; n < 16; ++n) {
                ASSERT_TRUE(std::equal(subkeys[n].begin(), subkeys[n].end(), model.subkeys[n].begin())) << what << ": K" << n + 1;
                std::uint64_t packed = 0;
                for (const std::uint8_t b : model.subkeys[n]) packed = (packed << 1) | b;
                ASSERT_EQ(ks.encrypt[n], detail::ExpandedKeyWordByGroups(packed)) << what << ": round " << n + 1;
            }
#endif
#ifdef DES_KEY_BITS_SHUFFLE
            if (!detail::KeyBitsShuffleAvailable()) continue;
            std::array<std::uint8_t, 28> c{}, d{};
            subkeys = {};
            detail::KeyBitsShuffle(key.data(), subkeys, c, d);
            ASSERT_EQ(c, model.c) << what << ": C";
            ASSERT_EQ(d, model.d) << what << ": D";
            for (unsigned n = 0; n < 16; ++n)
                ASSERT_TRUE(std::equal(subkeys[n].begin(), subkeys[n].end(), model.subkeys[n].begin())) << what << ": K" << n + 1;
#endif
        }
    }
}

std::string PathName(const ::testing::TestParamInfo<EnginePath>& param_info) {
    return detail::EnginePathName(param_info.param);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, EnginePathTest, ::testing::ValuesIn(detail::kEnginePaths), PathName);
INSTANTIATE_TEST_SUITE_P(BitslicedPaths, SlicedEnginePathTest,
                         ::testing::Values(EnginePath::Bitslice64, EnginePath::Avx2, EnginePath::Avx512, EnginePath::Neon),
                         PathName);

}  // namespace
