// SPDX-License-Identifier: MIT
// The six-bit text: the worked examples, lengths, round trips, characters outside the alphabet,
// spare low bits, and CharToSixBits over every byte.
#include <gtest/gtest.h>

#include "tests/frontends/oracle.h"
#include "tests/support.h"

namespace {

using namespace Des;

const std::string kAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The encoding as its bits: most significant bit of each byte first, cut into sixes, a short last
// group completed with zero bits.
std::string EncodeByBits(const std::string& bytes) {
    std::string bits;
    for (const char c : bytes)
        for (int i = 7; i >= 0; --i) bits.push_back(((static_cast<unsigned char>(c) >> i) & 1) ? '1' : '0');
    while (bits.size() % 6 != 0) bits.push_back('0');
    std::string text;
    for (std::size_t i = 0; i < bits.size(); i += 6) text.push_back(kAlphabet[std::stoul(bits.substr(i, 6), nullptr, 2)]);
    return text;
}

TEST(SixBit, WorkedExamples) {
    const TDES des;
    const std::pair<std::string, std::string> examples[] = {{"abc", "MK7X"}, {"a", "ME"}, {"ab", "MK6"}, {"", ""},
                                                            {std::string(1, '\0'), "++"}};
    for (const auto& [bytes, text] : examples) {
        EXPECT_EQ(des.EncodeString(bytes), text);
        EXPECT_EQ(des.DecodeString(text), bytes) << text;
    }
    EXPECT_EQ(std::string(SixBitAlphabet.begin(), SixBitAlphabet.end()), kAlphabet);
}

TEST(SixBit, LengthsAndRoundTripsOfRandomBytes) {
    const TDES des;
    constexpr std::size_t kChars[] = {0, 2, 3, 4, 6, 7};  // for 0 to 5 bytes
    for (std::size_t n = 0; n < 6; ++n) EXPECT_EQ(des.EncodeString(std::string(n, 'x')).size(), kChars[n]);
    EXPECT_EQ(des.EncodeString(std::string(8, 'x')).size(), 11u);
    EXPECT_EQ(des.EncodeString(std::string(16, 'x')).size(), 22u);

    std::mt19937_64 rng(64);
    for (std::size_t n = 0; n < 200; ++n) {
        const std::string bytes = FrontEndTest::AsString(TestSupport::RandomBytes(rng, n));
        const std::string text = des.EncodeString(bytes);
        ASSERT_EQ(text, EncodeByBits(bytes)) << n;
        ASSERT_EQ(des.DecodeString(text), bytes) << n;
    }
}

TEST(SixBit, DecodingAcceptsAnything) {
    const TDES des;
    EXPECT_EQ(des.DecodeString("M"), "");  // a lone character gives no byte
    EXPECT_EQ(des.DecodeString("MK7XM").size(), 3u);
    EXPECT_EQ(des.DecodeString("MK7XME"), "abca");
    // Outside the alphabet counts as '+', and still takes its place.
    for (const char other : {'*', ' ', '\n', '=', '\0', '\x80', '\xff'}) {
        EXPECT_EQ(des.DecodeString(std::string("MK") + other + "X"), des.DecodeString("MK+X")) << int(other);
    }
    // Spare low bits of the last character are dropped: 4 of them after one byte, 2 after two.
    EXPECT_EQ(des.DecodeString("MF"), "a");
    EXPECT_EQ(des.DecodeString("MT"), "a");
    EXPECT_EQ(des.DecodeString("MK7"), "ab");
    EXPECT_EQ(des.DecodeString("MK9"), "ab");
}

TEST(SixBit, CharToSixBitsOverEveryByte) {
    for (int c = 0; c < 256; ++c) {
        const auto pos = kAlphabet.find(static_cast<char>(c));
        const int expected = pos == std::string::npos ? 0 : static_cast<int>(pos);
        EXPECT_EQ(CharToSixBits(static_cast<char>(c)), expected) << c;
    }
}

}  // namespace
