// SPDX-License-Identifier: MIT
// DESX (DES-XEX3): names and key length, OpenSSL's desx-cbc on a fixed case, and Botan 2's DESX in
// every mode, both ways, on random keys and messages long enough for every run of the core. The
// same cases run on every engine path. (OpenSSL's desx-cbc with every padding, in pieces and in
// place, is in cipher_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "des/cipher.h"
#include "tests/api/openssl_oracle.h"
#include "tests/api/python_oracle.h"
#include "tests/support.h"

namespace {

using ApiTest::Bytes;
using Des::Algorithm;
using Des::Direction;
using Des::Mode;
using Des::Padding;
using TestSupport::FromHex;
using TestSupport::ToHex;

TEST(Desx, NamesAndKeyLength) {
    EXPECT_EQ(Des::CipherNamed("desx"), (Des::CipherSpec{Algorithm::Desx, Mode::Cbc}));
    EXPECT_EQ(Des::CipherNamed("DESX-CBC"), (Des::CipherSpec{Algorithm::Desx, Mode::Cbc}));
    EXPECT_EQ(Des::CipherNamed("desx-cfb8"), (Des::CipherSpec{Algorithm::Desx, Mode::Cfb8}));
    EXPECT_EQ(Des::Name(Des::CipherSpec{Algorithm::Desx, Mode::Ofb}), "desx-ofb");
    EXPECT_EQ(Des::KeyLength(Algorithm::Desx), 24u);
    for (const std::size_t bad : {8u, 16u, 23u, 25u}) {
        try {
            Des::Cipher c(Algorithm::Desx, Mode::Cbc, Direction::Encrypt, Padding::None, Bytes(bad, 1), Bytes(8, 0));
            ADD_FAILURE() << bad << "-byte key taken";
        } catch (const Des::Error& e) {
            EXPECT_EQ(e.code(), Des::ErrorCode::KeyLength) << bad;
        }
    }
}

// `openssl enc -provider legacy -provider default -desx-cbc -nopad -K ... -iv ...` on the 16 bytes
// "0123456789abcdef"; Botan 2's DESX/CBC gives the same with its key order (pre-whitening, K,
// post-whitening).
TEST(Desx, OpenSslsDesxCbcOnAFixedCase) {
    const Bytes key = FromHex("0123456789abcdeff1e0d3c2b5a49786fedcba9876543210");
    const Bytes iv = FromHex("1234567890abcdef");
    const std::string plain = "0123456789abcdef";
    const Bytes expected = FromHex("75970f79d32e78296174400a23b31639");
    EXPECT_EQ(Des::Cipher("desx-cbc", Direction::Encrypt, Padding::None, key, iv).Finish(plain), expected);
    EXPECT_EQ(Des::Cipher("desx", Direction::Decrypt, Padding::None, key, iv).Finish(expected),
              Bytes(plain.begin(), plain.end()));
    EXPECT_EQ(ApiTest::OpenSsl({Algorithm::Desx, Mode::Cbc}, Direction::Encrypt, key, iv,
                               Bytes(plain.begin(), plain.end())),
              expected);
}

// Botan's name of each mode; ECB through the bare block cipher.
std::string BotanName(Mode mode) {
    switch (mode) {
    case Mode::Ecb: return "DESX";
    case Mode::Cbc: return "DESX/CBC/NoPadding";
    case Mode::Cfb64: return "DESX/CFB";
    case Mode::Cfb8: return "DESX/CFB(8)";
    case Mode::Ofb: break;
    case Mode::Ofb8: break;  // not among the modes below: Botan has no 8-bit OFB
    }
    return "DESX/OFB";
}

std::string HexOrDash(const Bytes& b) { return b.empty() ? "-" : ToHex(b); }

TEST(Desx, EveryModeBothWaysAgainstBotan) {
    struct Case {
        Mode mode;
        Direction direction;
        Bytes key, iv, in;
    };
    std::vector<Case> cases;
    std::mt19937_64 rng(29);
    const std::size_t lengths[] = {8, 16, 24, 72, 8 * 300, 8 * 1031};
    for (Mode m : {Mode::Ecb, Mode::Cbc, Mode::Cfb64, Mode::Cfb8, Mode::Ofb})
        for (Direction d : {Direction::Encrypt, Direction::Decrypt})
            for (std::size_t n : lengths) {
                // The stream modes take any length.
                const std::size_t length = m == Mode::Ecb || m == Mode::Cbc ? n : n - 3;
                cases.push_back({m, d, ApiTest::RandomBytes(rng(), 24), ApiTest::RandomBytes(rng(), Des::IvLength(m)),
                                 ApiTest::RandomBytes(rng(), length)});
            }

    std::ostringstream lines;
    for (const Case& c : cases) {
        // Botan's key is pre-whitening, K, post-whitening; ours (OpenSSL's) K, pre, post.
        Bytes botan_key(c.key.begin() + 8, c.key.begin() + 16);
        botan_key.insert(botan_key.end(), c.key.begin(), c.key.begin() + 8);
        botan_key.insert(botan_key.end(), c.key.begin() + 16, c.key.end());
        lines << BotanName(c.mode) << (c.direction == Direction::Encrypt ? " enc " : " dec ") << ToHex(botan_key)
              << ' ' << HexOrDash(c.iv) << ' ' << HexOrDash(c.in) << '\n';
    }
    std::string output;
    const int status = ApiTest::RunPython(DES_API_BOTAN_CIPHER_SCRIPT, lines.str(), output);
    ASSERT_GE(status, 0) << "cannot hand the cases to python3";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "python3-botan is not installed";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::istringstream results(output);
    for (const Case& c : cases) {
        std::string expected;
        ASSERT_TRUE(results >> expected);
        const Bytes ours =
            ApiTest::AsBytes(Des::Cipher({Algorithm::Desx, c.mode}, c.direction, Padding::None, c.key, c.iv).Finish(c.in));
        EXPECT_EQ(ours, expected == "-" ? Bytes{} : FromHex(expected))
            << Des::Name(Des::CipherSpec{Algorithm::Desx, c.mode})
            << (c.direction == Direction::Encrypt ? " encrypt, " : " decrypt, ") << c.in.size() << " bytes";
    }
}

}  // namespace
