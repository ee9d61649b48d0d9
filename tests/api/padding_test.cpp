// SPDX-License-Identifier: MIT
// The padding facility on its own: what each padding writes, what each check accepts and refuses,
// the padded lengths, and the names.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "des/cipher.h"
#include "tests/api/openssl_oracle.h"
#include "tests/support.h"

namespace {

using Des::Padding;
using TestSupport::FromHex;
using TestSupport::ToHex;

using Block = std::array<std::uint8_t, 8>;

Block BlockOf(const std::string& hex) {
    Block b{};
    const auto bytes = FromHex(hex);
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return b;
}

// The final block of "abc" (used 3) and of a whole-block message (used 0), as each padding writes it.
TEST(PaddingFacility, WhatEachPaddingWrites) {
    struct Case {
        Padding padding;
        std::size_t used;
        const char* block;  // hex of the bytes to encipher
    };
    const Case cases[] = {
        {Padding::Pkcs7, 3, "6162630505050505"},    {Padding::Pkcs7, 0, "0808080808080808"},
        {Padding::X923, 3, "6162630000000005"},     {Padding::X923, 0, "0000000000000008"},
        {Padding::Iso7816, 3, "6162638000000000"},  {Padding::Iso7816, 0, "8000000000000000"},
        {Padding::Zero, 3, "6162630000000000"},     {Padding::Zero, 0, ""},
        {Padding::Space, 3, "6162632020202020"},    {Padding::Space, 0, "2020202020202020"},
        {Padding::None, 3, "616263"},               {Padding::None, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Des::Name(c.padding)) + " used " + std::to_string(c.used));
        Block b;
        b.fill(0xEE);
        b[0] = 0x61, b[1] = 0x62, b[2] = 0x63;
        const std::size_t n = Des::PadFinalBlock(c.padding, b, c.used);
        EXPECT_EQ(ToHex(std::span<const std::uint8_t>(b.data(), n)), c.block);
    }
    // Iso10126: random bytes, then the count of padding bytes; Mcrypt: random bytes, then the
    // count of data bytes (0 for a whole block of padding).
    const std::pair<Padding, std::uint8_t> random[] = {{Padding::Iso10126, 7}, {Padding::Mcrypt, 1}};
    for (const auto& [padding, last] : random) {
        SCOPED_TRACE(Des::Name(padding));
        Block a{}, b{};
        EXPECT_EQ(Des::PadFinalBlock(padding, a, 1), 8u);
        EXPECT_EQ(Des::PadFinalBlock(padding, b, 1), 8u);
        EXPECT_EQ(a[7], last);
        EXPECT_NE(ToHex(std::span(a).subspan(1, 6)), ToHex(std::span(b).subspan(1, 6)));  // 2^-48 to fail
    }
    Block whole{};
    EXPECT_EQ(Des::PadFinalBlock(Padding::Mcrypt, whole, 0), 8u);
    EXPECT_EQ(whole[7], 0);
    Block a{};
    EXPECT_THROW((void)Des::PadFinalBlock(Padding::Pkcs7, a, 8), Des::Error);
}

// X923's bytes before the count may be any (ANSI X9.23 fixes the count alone; Bouncy Castle
// writes random ones): its check, as iso10126's and mcrypt's, is the count's.
TEST(PaddingFacility, ChecksAcceptWhatIsWrittenAndRefuseTheRest) {
    struct Case {
        Padding padding;
        const char* block;
        int data;  // -1: refused
    };
    const Case cases[] = {
        {Padding::Pkcs7, "6162630505050505", 3},    {Padding::Pkcs7, "0808080808080808", 0},
        {Padding::Pkcs7, "6162636465666701", 7},    {Padding::Pkcs7, "6162630505050405", -1},
        {Padding::Pkcs7, "0505050505050500", -1},   {Padding::Pkcs7, "0909090909090909", -1},
        {Padding::Pkcs7, "05050505050505ff", -1},   {Padding::Pkcs7, "6105050505050505", 3},
        {Padding::X923, "6162630000000005", 3},     {Padding::X923, "0000000000000008", 0},
        {Padding::X923, "6162630000010005", 3},     {Padding::X923, "61626397ab12cd05", 3},
        {Padding::X923, "ffffffffffffff08", 0},     {Padding::X923, "6162636465666701", 7},
        {Padding::X923, "6162630000000009", -1},    {Padding::X923, "00000000000000ff", -1},
        {Padding::X923, "0000000000000000", -1},    {Padding::Iso7816, "6162638000000000", 3},
        {Padding::Iso7816, "8000000000000000", 0},  {Padding::Iso7816, "6162636465666780", 7},
        {Padding::Iso7816, "6162630000000000", -1}, {Padding::Iso7816, "6162638000000001", -1},
        {Padding::Iso7816, "0000000000000000", -1}, {Padding::Iso10126, "61626397ab12cd05", 3},
        {Padding::Iso10126, "ffffffffffffff08", 0}, {Padding::Iso10126, "6162630000000000", -1},
        {Padding::Iso10126, "6162630000000009", -1}, {Padding::Zero, "6162630000000000", 3},
        {Padding::Zero, "0000000000000000", 0},     {Padding::Zero, "6100630000000000", 3},
        {Padding::None, "0000000000000000", 8},
        {Padding::Space, "6162632020202020", 3}, {Padding::Space, "2020202020202020", 0},
        {Padding::Space, "6120632020202020", 3}, {Padding::Space, "6162636465666768", 8},
        {Padding::Space, "6162630000000000", 8}, {Padding::Mcrypt, "616263a5a5a5a503", 3},
        {Padding::Mcrypt, "a5a5a5a5a5a5a500", 0}, {Padding::Mcrypt, "6162636465666707", 7},
        {Padding::Mcrypt, "6162636465666808", -1}, {Padding::Mcrypt, "61626364656667ff", -1},
        {Padding::Mcrypt, "6162636465666720", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Des::Name(c.padding)) + " " + c.block);
        const Block b = BlockOf(c.block);
        if (c.data < 0) {
            try {
                (void)Des::DataInFinalBlock(c.padding, b);
                ADD_FAILURE() << "accepted";
            } catch (const Des::Error& e) {
                EXPECT_EQ(e.code(), Des::ErrorCode::BadPadding);
            }
        } else {
            EXPECT_EQ(Des::DataInFinalBlock(c.padding, b), static_cast<std::size_t>(c.data));
        }
    }
    EXPECT_TRUE(Des::PaddingIsChecked(Padding::Pkcs7));
    EXPECT_TRUE(Des::PaddingIsChecked(Padding::Mcrypt));
    EXPECT_FALSE(Des::PaddingIsChecked(Padding::Zero));
    EXPECT_FALSE(Des::PaddingIsChecked(Padding::Space));
    EXPECT_FALSE(Des::PaddingIsChecked(Padding::None));
}

// Every count, every padding: the check gives back exactly what the padding wrote.
TEST(PaddingFacility, RoundTripAtEveryCount) {
    for (Padding p : {Padding::Pkcs7, Padding::X923, Padding::Iso7816, Padding::Iso10126, Padding::Zero, Padding::Space,
                      Padding::Mcrypt})
        for (std::size_t used = 0; used < 8; ++used) {
            Block b{};
            for (std::size_t i = 0; i < used; ++i) b[i] = static_cast<std::uint8_t>(0x41 + i);
            if (Des::PadFinalBlock(p, b, used) == 0) continue;  // zero padding of whole blocks
            EXPECT_EQ(Des::DataInFinalBlock(p, b), used) << Des::Name(p) << " " << used;
            const auto padded = ApiTest::PadByHand(p, std::vector<std::uint8_t>(b.begin(), b.begin() + used));
            std::vector<std::uint8_t> got(b.begin(), b.end());
            ApiTest::MaskRandomPadding(p, got);
            EXPECT_EQ(got, padded);
        }
}

TEST(PaddingFacility, PaddedLengths) {
    for (std::size_t n : {0, 1, 7, 8, 9, 16}) {
        SCOPED_TRACE(n);
        for (Padding p : {Padding::Pkcs7, Padding::X923, Padding::Iso7816, Padding::Iso10126, Padding::Space, Padding::Mcrypt})
            EXPECT_EQ(Des::PaddedLength(p, n), n / 8 * 8 + 8);
        EXPECT_EQ(Des::PaddedLength(Padding::Zero, n), n == 0 ? 8 : (n + 7) / 8 * 8);
        EXPECT_EQ(Des::PaddedLength(Padding::None, n), n);
    }
}

// The names users type (the tool's --padding takes these), not just a round trip through the table.
// Zero padding pads to a positive number of blocks: an empty message is one zero block, also when
// it comes as empty pieces, and a message of whole blocks gets none, also when Update wrote them
// all before an empty Finish. Its ciphertext is libcrypto's of the padded message; decrypting one
// zero block, and an empty ciphertext, gives the empty message.
TEST(ZeroPadding, AnEmptyMessageIsOneZeroBlock) {
    const ApiTest::Bytes key = ApiTest::RandomBytes(1, 24), iv = ApiTest::RandomBytes(2, 8);
    const ApiTest::Bytes zero_block(8, 0);
    for (const char* name : {"des-ecb", "des-cbc", "des-ede3-cbc", "des-ede3-ofb", "des-cfb8"}) {
        SCOPED_TRACE(name);
        const Des::CipherSpec spec = Des::CipherNamed(name);
        const ApiTest::Bytes k(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(Des::KeyLength(spec.algorithm)));
        const ApiTest::Bytes v = spec.mode == Des::Mode::Ecb ? ApiTest::Bytes{} : iv;
        const ApiTest::Bytes expected = ApiTest::OpenSsl(spec, Des::Direction::Encrypt, k, v, zero_block);
        Des::Cipher enc(spec, Des::Direction::Encrypt, Padding::Zero, k, v);
        EXPECT_EQ(enc.FinishSize(0), 8u);
        EXPECT_EQ(enc.Finish(), expected);
        enc.Restart(v);
        EXPECT_TRUE(enc.Update(ApiTest::Bytes{}).empty());
        EXPECT_EQ(enc.Finish(), expected);
        // Eight bytes written by Update: Finish adds nothing.
        enc.Restart(v);
        const ApiTest::Bytes first = ApiTest::AsBytes(enc.Update(zero_block));
        EXPECT_EQ(first, expected);
        EXPECT_EQ(enc.FinishSize(0), 0u);
        EXPECT_TRUE(enc.Finish().empty());

        Des::Cipher dec(spec, Des::Direction::Decrypt, Padding::Zero, k, v);
        EXPECT_TRUE(dec.Finish(expected).empty());
        dec.Restart(v);
        EXPECT_TRUE(dec.Finish().empty());
    }
}

TEST(Names, PaddingsByNameAndBack) {
    const std::pair<Padding, const char*> names[] = {
        {Padding::None, "none"},   {Padding::Pkcs7, "pkcs7"},     {Padding::Zero, "zero"},
        {Padding::X923, "x923"},   {Padding::Iso7816, "iso7816"}, {Padding::Iso10126, "iso10126"},
        {Padding::Space, "space"}, {Padding::Mcrypt, "mcrypt"},
    };
    for (const auto& [p, name] : names) {
        EXPECT_EQ(Des::Name(p), name);
        EXPECT_EQ(Des::PaddingNamed(name), p);
        std::string upper(name);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Des::PaddingNamed(upper), p);
    }
}

// The mode names the tool's -m takes, in any case; "cfb64" is the 64-bit CFB too.
TEST(Names, ModesByNameAndBack) {
    using Des::Mode;
    const std::pair<const char*, Mode> names[] = {
        {"ecb", Mode::Ecb},  {"CBC", Mode::Cbc},    {"cfb", Mode::Cfb64},
        {"Cfb64", Mode::Cfb64}, {"cfb8", Mode::Cfb8}, {"OFB", Mode::Ofb},
    };
    for (const auto& [name, m] : names) EXPECT_EQ(Des::ModeNamed(name), m) << name;
    for (Mode m : {Mode::Ecb, Mode::Cbc, Mode::Cfb64, Mode::Cfb8, Mode::Ofb}) EXPECT_EQ(Des::ModeNamed(Des::Name(m)), m);
}

TEST(Names, CiphersAsOpenSslNamesThem) {
    using Des::Algorithm;
    using Des::Mode;
    struct Case {
        const char* name;
        Des::CipherSpec spec;
        const char* canonical;
    };
    const Case cases[] = {
        {"des-ecb", {Algorithm::Des, Mode::Ecb}, "des-ecb"},
        {"des-cbc", {Algorithm::Des, Mode::Cbc}, "des-cbc"},
        {"des", {Algorithm::Des, Mode::Cbc}, "des-cbc"},
        {"des-cfb", {Algorithm::Des, Mode::Cfb64}, "des-cfb"},
        {"des-cfb64", {Algorithm::Des, Mode::Cfb64}, "des-cfb"},
        {"des-cfb8", {Algorithm::Des, Mode::Cfb8}, "des-cfb8"},
        {"DES-OFB", {Algorithm::Des, Mode::Ofb}, "des-ofb"},
        {"des-ede", {Algorithm::DesEde, Mode::Ecb}, "des-ede-ecb"},
        {"des-ede-cbc", {Algorithm::DesEde, Mode::Cbc}, "des-ede-cbc"},
        {"des-ede-cfb8", {Algorithm::DesEde, Mode::Cfb8}, "des-ede-cfb8"},
        {"des-ede3", {Algorithm::DesEde3, Mode::Ecb}, "des-ede3-ecb"},
        {"des-ede3-cbc", {Algorithm::DesEde3, Mode::Cbc}, "des-ede3-cbc"},
        {"des3", {Algorithm::DesEde3, Mode::Cbc}, "des-ede3-cbc"},
        {"Des-Ede3-Cfb", {Algorithm::DesEde3, Mode::Cfb64}, "des-ede3-cfb"},
        {"des-ede3-cfb8", {Algorithm::DesEde3, Mode::Cfb8}, "des-ede3-cfb8"},
        {"des-ede3-ofb", {Algorithm::DesEde3, Mode::Ofb}, "des-ede3-ofb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Des::CipherNamed(c.name), c.spec) << c.name;
        EXPECT_EQ(Des::Name(c.spec), c.canonical);
    }
    EXPECT_EQ(Des::KeyLength(Algorithm::DesEde), 16u);
    EXPECT_EQ(Des::IvLength(Mode::Ecb), 0u);
    EXPECT_EQ(Des::IvLength(Mode::Cfb8), 8u);
}

}  // namespace
