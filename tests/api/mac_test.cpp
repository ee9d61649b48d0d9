// SPDX-License-Identifier: MIT
// CBC-MAC and the retail MAC: published examples, Botan (python3-botan) on random cases, OpenSSL's
// CBC for the MAC under each cipher, truncation and verification. Also the key check value.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "des/cipher.h"
#include "tests/api/openssl_oracle.h"
#include "tests/api/python_oracle.h"
#include "tests/support.h"

namespace {

using ApiTest::Bytes;
using Des::Algorithm;
using Des::Padding;
using TestSupport::FromHex;
using TestSupport::ToHex;

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// ISO/IEC 9797-1's example keys K and K'.
const Bytes kK = FromHex("0123456789abcdef"), kKPrime = FromHex("fedcba9876543210");

Bytes RetailKey() {
    Bytes key = kK;
    key.insert(key.end(), kKPrime.begin(), kKPrime.end());
    return key;
}

TEST(MacKnownAnswers, PublishedExamples) {
    struct Case {
        const char* source;
        bool retail;
        Padding padding;
        std::string_view message;
        const char* mac;
    };
    const Case cases[] = {
        // ISO/IEC 9797-1 Annex B, MAC algorithm 3 (K, K' above), padding method 1.
        {"ISO/IEC 9797-1 B, alg 3", true, Padding::Zero, "Now is the time for all ", "a1c72e74ea3fa9b6"},
        {"ISO/IEC 9797-1 B, alg 3", true, Padding::Zero, "Now is the time for it", "2e2b1428cc78254f"},
        // MAC algorithm 1 under DES (K), method 1: whole blocks get no padding block (ANSI X9.9).
        {"ANSI X9.9 / Botan", false, Padding::Zero, "abcdefgh", "8fb1f64bbb168810"},
        {"ANSI X9.9 / Botan", false, Padding::Zero, "Now is the time for all ", "70a30640cc76dd8b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + ": " + std::string(c.message));
        Des::Mac mac = c.retail ? Des::Mac::Retail(c.padding, RetailKey()) : Des::Mac::CbcMac(Algorithm::Des, c.padding, kK);
        mac.Update(c.message);
        EXPECT_EQ(ToHex(mac.Finish()), c.mac);
    }
}

// Method 1: a message of whole blocks gets nothing, an empty message is one zero block.
TEST(MacPadding, ZeroPaddingAddsNothingToWholeBlocks) {
    const auto mac = [](const Bytes& m) {
        Des::Mac x = Des::Mac::CbcMac(Algorithm::Des, Padding::Zero, kK);
        x.Update(m);
        return x.Finish();
    };
    const auto ecb_zero = ApiTest::OpenSsl({Algorithm::Des, Des::Mode::Ecb}, Des::Direction::Encrypt, kK, {}, Bytes(8, 0));
    EXPECT_EQ(mac({}), ecb_zero);
    EXPECT_EQ(mac(Bytes(8, 0)), ecb_zero);
    EXPECT_EQ(mac(Text("abc")), mac(Text(std::string("abc\0\0\0\0\0", 8))));
}

// The MACs under every cipher and padding are the last block of OpenSSL's CBC of the padded message.
TEST(MacAgainstOpenSsl, CbcMacUnderEveryCipher) {
    for (Algorithm a : {Algorithm::Des, Algorithm::DesEde, Algorithm::DesEde3})
        for (Padding p : {Padding::Zero, Padding::Iso7816, Padding::Pkcs7})
            for (std::size_t n : {0, 1, 8, 13, 16, 100, 5000}) {
                SCOPED_TRACE(std::string(Des::Name(a)) + " " + std::string(Des::Name(p)) + " " + std::to_string(n));
                const Bytes key = ApiTest::RandomBytes(n + 1, Des::KeyLength(a)), iv = ApiTest::RandomBytes(n + 2, 8);
                const Bytes message = ApiTest::RandomBytes(n, n);
                Bytes padded = ApiTest::PadByHand(p, message);
                if (padded.empty()) padded.assign(8, 0);
                const Bytes cbc = ApiTest::OpenSsl({a, Des::Mode::Cbc}, Des::Direction::Encrypt, key, iv, padded);
                Des::Mac mac = Des::Mac::CbcMac(a, p, key, iv);
                mac.Update(message);
                EXPECT_EQ(mac.Finish(), Bytes(cbc.end() - 8, cbc.end()));
            }
}

// Botan's X9.19-MAC and CBC-MAC on random keys and messages, through python3-botan.
TEST(MacAgainstBotan, RetailAndCbcMacs) {
    struct Job {
        std::string botan_name;
        bool retail;
        Algorithm algorithm;
        Padding padding;
        Bytes key, message;
    };
    std::vector<Job> jobs;
    std::mt19937_64 rng(19);
    for (int i = 0; i < 60; ++i) {
        const std::size_t n = i < 20 ? static_cast<std::size_t>(i) : rng() % 300;
        const Padding p = std::array{Padding::Zero, Padding::Iso7816, Padding::Pkcs7}[static_cast<std::size_t>(i) % 3];
        const int kind = i % 4;
        Job j{kind == 0 ? "CBC-MAC(DES)" : kind == 3 ? "CBC-MAC(TripleDES)" : "X9.19-MAC", kind == 1 || kind == 2,
              kind == 0 ? Algorithm::Des : kind == 3 && i % 8 == 3 ? Algorithm::DesEde : Algorithm::DesEde3, p, {},
              ApiTest::RandomBytes(rng(), n)};
        j.key = ApiTest::RandomBytes(rng(), j.retail ? 16 : Des::KeyLength(j.algorithm));
        jobs.push_back(std::move(j));
    }
    std::string input;
    for (const Job& j : jobs) {
        Bytes padded = ApiTest::PadByHand(j.padding, j.message);
        if (padded.empty()) padded.assign(8, 0);  // method 1: an empty message is one zero block
        input += j.botan_name + ' ' + ToHex(j.key) + ' ' + ToHex(padded) + '\n';
    }
    std::string output;
    const int status = ApiTest::RunPython(DES_API_BOTAN_SCRIPT, input, output);
    ASSERT_GE(status, 0) << "cannot hand the jobs to python3";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "python3-botan is not installed";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::istringstream lines(output);
    for (const Job& j : jobs) {
        std::string expected;
        ASSERT_TRUE(lines >> expected);
        Des::Mac mac = j.retail ? Des::Mac::Retail(j.padding, j.key) : Des::Mac::CbcMac(j.algorithm, j.padding, j.key);
        mac.Update(j.message);
        EXPECT_EQ(ToHex(mac.Finish()), expected) << j.botan_name << " " << ToHex(j.message);
    }
}

TEST(MacPieces, RandomSplitsEqualOnePiece) {
    std::mt19937_64 rng(3);
    for (int round = 0; round < 50; ++round) {
        const Bytes message = ApiTest::RandomBytes(rng(), rng() % 200), key = ApiTest::RandomBytes(rng(), 16);
        Des::Mac whole = Des::Mac::Retail(Padding::Iso7816, key);
        whole.Update(message);
        Des::Mac pieces = Des::Mac::Retail(Padding::Iso7816, key);
        for (std::size_t at = 0; at < message.size();) {
            const std::size_t k = std::min<std::size_t>(message.size() - at, rng() % 20);
            pieces.Update(Des::ByteView(message.data() + at, k));
            at += k;
        }
        EXPECT_EQ(pieces.Finish(), whole.Finish());
    }
}

TEST(MacTruncation, LeftmostBits) {
    const auto fresh = [] {
        Des::Mac m = Des::Mac::Retail(Padding::Zero, RetailKey());
        m.Update("Now is the time for all ");
        return m;
    };
    EXPECT_EQ(ToHex(fresh().Finish(32)), "a1c72e74");
    EXPECT_EQ(ToHex(fresh().Finish(12)), "a1c0");  // the low 4 bits of the last byte cleared
    EXPECT_EQ(ToHex(fresh().Finish(1)), "80");
    // Finish() cuts to the MAC's width.
    for (const auto& [bits, hex] : {std::pair<std::size_t, const char*>{64, "a1c72e74ea3fa9b6"}, {32, "a1c72e74"}, {12, "a1c0"}}) {
        Des::Mac m = Des::Mac::Retail(Padding::Zero, RetailKey(), {}, bits);
        m.Update("Now is the time for all ");
        EXPECT_EQ(ToHex(m.Finish()), hex);
    }
}

// Verify compares against a width the verifier chose, the MAC's own or the bits given, never the
// width of the tag it is handed: a tag of any other length is false (a 1-byte tag would otherwise
// be forged in 256 tries). Every bit of the tag's bytes counts, the unused low bits of the last
// byte too, which Finish writes as zeros. Whatever the answer, the object is finished.
TEST(MacVerify, AgainstTheVerifiersWidthEveryBit) {
    const struct {
        std::size_t width;  // the MAC's, from its factory
        const char* tag;
        std::size_t bits;   // 0: Verify(tag), against the width
        bool good;
    } rows[] = {
        {64, "a1c72e74ea3fa9b6", 0, true},
        {64, "a1c72e74ea3fa9b7", 0, false},    // the last bit
        {64, "21c72e74ea3fa9b6", 0, false},    // the first
        {64, "a1c72e74", 0, false},            // the right 32 bits: not the width the verifier chose
        {64, "a1", 0, false},                  // one right byte
        {64, "", 0, false},
        {64, "a1c72e74ea3fa9b600", 0, false},  // one byte too many
        {64, "a1c72e74", 32, true},            // the bits given are the width
        {64, "a1c72e75", 32, false},
        {64, "a1c72e74ea3fa9b6", 32, false},   // 8 bytes for 32 bits
        {64, "a1c7", 32, false},
        {64, "a1c0", 12, true},
        {64, "a1cf", 12, false},               // the unused low bits are compared too
        {64, "a1c1", 12, false},
        {64, "a1d0", 12, false},
        {64, "a1", 12, false},
        {64, "80", 1, true},
        {64, "81", 1, false},
        {64, "00", 1, false},
        {32, "a1c72e74", 0, true},             // a MAC of 32 bits
        {32, "a1c72e74ea3fa9b6", 0, false},
        {32, "a1c7", 0, false},
        {32, "a1c72e74ea3fa9b6", 64, true},    // the bits given win over the MAC's width
        {12, "a1c0", 0, true},
        {12, "a1cf", 0, false},
        {12, "a1", 0, false},
        {1, "80", 0, true},
        {1, "81", 0, false},
    };
    for (const auto& row : rows) {
        Des::Mac m = Des::Mac::Retail(Padding::Zero, RetailKey(), {}, row.width);
        EXPECT_EQ(m.Bits(), row.width);
        m.Update("Now is the time for all ");
        const Bytes tag = FromHex(row.tag);
        EXPECT_EQ(row.bits == 0 ? m.Verify(tag) : m.Verify(tag, row.bits), row.good)
            << row.width << " " << row.tag << " " << row.bits;
        EXPECT_THROW(m.Update("x"), Des::Error) << row.width << " " << row.tag << " " << row.bits;  // finished
    }
}

TEST(KeyCheckValue, FirstThreeBytesOfAZeroBlock) {
    EXPECT_EQ(ToHex(Des::KeyCheckValue(Algorithm::Des, kK)), "d5d44f");  // the header's example
    for (Algorithm a : {Algorithm::Des, Algorithm::DesEde, Algorithm::DesEde3})
        for (std::uint64_t seed = 0; seed < 5; ++seed) {
            const Bytes key = ApiTest::RandomBytes(seed, Des::KeyLength(a));
            const Bytes ecb = ApiTest::OpenSsl({a, Des::Mode::Ecb}, Des::Direction::Encrypt, key, {}, Bytes(8, 0));
            EXPECT_EQ(ToHex(Des::KeyCheckValue(a, key)), ToHex(Bytes(ecb.begin(), ecb.begin() + 3)));
        }
}

}  // namespace
