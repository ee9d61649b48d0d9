// SPDX-License-Identifier: MIT
// The six-bit text, on each codec that writes it: TDES's EncodeString / DecodeString and the
// cipher API's (des/six_bit_text.h), whole and fed in pieces. The worked examples, lengths, round
// trips, characters outside the alphabet, spare low bits; CharToSixBits and SixBitPrefixLength
// over every byte.
#include <gtest/gtest.h>

#include <functional>

#include "des/six_bit_text.h"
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

struct Codec {
    const char* name;
    std::function<std::string(const std::string&)> encode;
    std::function<std::string(const std::string&)> decode;
};

// The API's encoder or decoder fed `in` in pieces of `piece` characters (the last one shorter).
template <class Coder>
std::string InPieces(const std::string& in, std::size_t piece) {
    Coder coder;
    std::string out;
    for (std::size_t at = 0; at < in.size(); at += piece) coder.Update(std::string_view(in).substr(at, piece), out);
    coder.Finish(out);
    return out;
}

Codec Pieces(const char* name, std::size_t piece) {
    return {name, [piece](const std::string& s) { return InPieces<SixBitEncoder>(s, piece); },
            [piece](const std::string& s) { return InPieces<SixBitDecoder>(s, piece); }};
}

const Codec kCodecs[] = {
    {"component", [](const std::string& s) { return TDES().EncodeString(s); },
     [](const std::string& s) { return TDES().DecodeString(s); }},
    {"api", [](const std::string& s) { return EncodeSixBit(s); }, [](const std::string& s) { return DecodeSixBit(s); }},
    Pieces("api_pieces_of_1", 1),
    Pieces("api_pieces_of_2", 2),
    Pieces("api_pieces_of_5", 5),
    Pieces("api_pieces_of_7", 7),
};

class SixBit : public ::testing::TestWithParam<Codec> {};

TEST_P(SixBit, WorkedExamples) {
    const Codec& codec = GetParam();
    const std::pair<std::string, std::string> examples[] = {{"abc", "MK7X"}, {"a", "ME"}, {"ab", "MK6"}, {"", ""},
                                                            {std::string(1, '\0'), "++"}};
    for (const auto& [bytes, text] : examples) {
        EXPECT_EQ(codec.encode(bytes), text);
        EXPECT_EQ(codec.decode(text), bytes) << text;
    }
}

TEST_P(SixBit, LengthsAndRoundTripsOfRandomBytes) {
    const Codec& codec = GetParam();
    constexpr std::size_t kChars[] = {0, 2, 3, 4, 6, 7};  // for 0 to 5 bytes
    for (std::size_t n = 0; n < 6; ++n) EXPECT_EQ(codec.encode(std::string(n, 'x')).size(), kChars[n]);
    EXPECT_EQ(codec.encode(std::string(8, 'x')).size(), 11u);
    EXPECT_EQ(codec.encode(std::string(16, 'x')).size(), 22u);

    std::mt19937_64 rng(64);
    for (std::size_t n = 0; n < 200; ++n) {
        const std::string bytes = FrontEndTest::AsString(TestSupport::RandomBytes(rng, n));
        const std::string text = codec.encode(bytes);
        ASSERT_EQ(text, EncodeByBits(bytes)) << n;
        ASSERT_EQ(codec.decode(text), bytes) << n;
    }
}

TEST_P(SixBit, DecodingAcceptsAnything) {
    const Codec& codec = GetParam();
    EXPECT_EQ(codec.decode("M"), "");  // a lone character gives no byte
    EXPECT_EQ(codec.decode("MK7XM").size(), 3u);
    EXPECT_EQ(codec.decode("MK7XME"), "abca");
    // Outside the alphabet counts as '+', and still takes its place.
    for (const char other : {'*', ' ', '\n', '\r', '=', '\0', '\x80', '\xff'}) {
        EXPECT_EQ(codec.decode(std::string("MK") + other + "X"), codec.decode("MK+X")) << int(other);
    }
    // Spare low bits of the last character are dropped: 4 of them after one byte, 2 after two.
    EXPECT_EQ(codec.decode("MF"), "a");
    EXPECT_EQ(codec.decode("MT"), "a");
    EXPECT_EQ(codec.decode("MK7"), "ab");
    EXPECT_EQ(codec.decode("MK9"), "ab");
}

std::string CodecName(const ::testing::TestParamInfo<Codec>& param_info) { return param_info.param.name; }
INSTANTIATE_TEST_SUITE_P(Codecs, SixBit, ::testing::ValuesIn(kCodecs), CodecName);

TEST(SixBitAlphabet, IsXXencodes) {
    EXPECT_EQ(std::string(Des::SixBitAlphabet.begin(), Des::SixBitAlphabet.end()), kAlphabet);
}

TEST(SixBitAlphabet, CharToSixBitsOverEveryByte) {
    for (int c = 0; c < 256; ++c) {
        const auto pos = kAlphabet.find(static_cast<char>(c));
        const int expected = pos == std::string::npos ? 0 : static_cast<int>(pos);
        EXPECT_EQ(CharToSixBits(static_cast<char>(c)), expected) << c;
    }
}

// Every byte, alone and behind a run of the alphabet: counted when it is one of the 64, and the
// end of the run when not.
TEST(SixBitAlphabet, PrefixLengthOverEveryByte) {
    EXPECT_EQ(SixBitPrefixLength(""), 0u);
    EXPECT_EQ(SixBitPrefixLength(kAlphabet), 64u);
    for (int c = 0; c < 256; ++c) {
        const bool in = kAlphabet.find(static_cast<char>(c)) != std::string::npos;
        const std::string text = "MK7" + std::string(1, static_cast<char>(c)) + "X";
        EXPECT_EQ(SixBitPrefixLength(text), in ? 5u : 3u) << c;
        EXPECT_EQ(SixBitPrefixLength(text.substr(3, 1)), in ? 1u : 0u) << c;
    }
}

// The API's encoder and decoder start a new text at Finish: a second text through the same object
// comes out as through a new one, whatever was left of the first.
TEST(SixBitInPieces, FinishStartsANewText) {
    for (const std::string& first : {std::string(""), std::string("a"), std::string("ab"), std::string("abcd")}) {
        SixBitEncoder encoder;
        SixBitDecoder decoder;
        std::string text, bytes;
        encoder.Update(first, text);
        encoder.Finish(text);
        decoder.Update(text, bytes);
        decoder.Finish(bytes);
        EXPECT_EQ(bytes, first);
        text.clear();
        bytes.clear();
        encoder.Update("abc", text);
        encoder.Update("a", text);
        encoder.Finish(text);
        EXPECT_EQ(text, "MK7XME") << first;
        decoder.Update("MK7XME", bytes);
        decoder.Finish(bytes);
        EXPECT_EQ(bytes, "abca") << first;
    }
}

}  // namespace
