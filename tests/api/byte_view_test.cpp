// SPDX-License-Identifier: MIT
// What a ByteView holds for each way a caller keeps bytes: exactly the bytes the holder has, at
// the holder's address, never a length measured up to a NUL; and which holders do not convert at
// all (byte_view_refusals.cpp shows the char arrays that do not compile).
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "des/cipher.h"

namespace {

// Eight key bytes with a NUL inside and none at the end: a length read up to a NUL gives 1, and a
// read past the holder runs on.
constexpr std::uint8_t kKey[8] = {0x01, 0x00, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

struct Held {
    const char* holder;
    Des::ByteView view;
    const void* first;  // the holder's first byte
};

TEST(ByteView, EveryHolderGivesExactlyItsBytes) {
    unsigned char uchars[8];
    std::byte bytes[8];
    std::memcpy(uchars, kKey, 8);
    std::memcpy(bytes, kKey, 8);
    const std::array<std::uint8_t, 8> array_u8 = std::to_array(kKey);
    std::array<char, 8> array_char{};
    std::memcpy(array_char.data(), kKey, 8);
    const std::vector<std::uint8_t> vector_u8(kKey, kKey + 8);
    const std::vector<char> vector_char(array_char.begin(), array_char.end());
    const std::string string(array_char.data(), 8);
    const std::string_view view(string);
    char chars[8];  // a char array, as a span: the way to hand one over
    std::memcpy(chars, kKey, 8);
    const auto literal = "\x01\x00\x45\x67\x89\xAB\xCD\xEF";  // a pointer: shown only for its bytes
    const Held rows[] = {
        {"unsigned char[8]", uchars, uchars},
        {"const std::uint8_t[8]", kKey, kKey},
        {"std::byte[8]", bytes, bytes},
        {"std::array<std::uint8_t, 8>", array_u8, array_u8.data()},
        {"std::array<char, 8>", array_char, array_char.data()},
        {"std::vector<std::uint8_t>", vector_u8, vector_u8.data()},
        {"std::vector<char>", vector_char, vector_char.data()},
        {"std::string", string, string.data()},
        {"std::string_view", view, view.data()},
        {"std::span<char> of char[8]", std::span(chars), chars},
        {"std::span<const std::byte, 8>", std::span<const std::byte, 8>(bytes), bytes},
        {"the pointer and length", Des::ByteView(literal, 8), literal},
    };
    for (const Held& row : rows) {
        EXPECT_EQ(row.view.size(), 8u) << row.holder;
        EXPECT_EQ(static_cast<const void*>(row.view.data()), row.first) << row.holder;
        EXPECT_EQ(std::memcmp(row.view.data(), kKey, 8), 0) << row.holder;
        // And the cipher takes it as the 8-byte key it is.
        EXPECT_EQ(Des::KeyCheckValue(Des::Algorithm::Des, row.view), Des::KeyCheckValue(Des::Algorithm::Des, kKey))
            << row.holder;
    }
}

// A literal is its characters without the closing NUL, embedded NULs included: the same bytes as
// the std::string_view of the whole literal.
TEST(ByteView, StringLiteralsAreTheirCharactersWithoutTheClosingNul) {
    const struct {
        Des::ByteView view;
        std::string_view text;
    } rows[] = {
        {"", std::string_view("", 0)},
        {"abc", std::string_view("abc", 3)},
        {"Now is the time for all ", std::string_view("Now is the time for all ", 24)},
        {"\x01\x00\x45\x67\x89\xAB\xCD\xEF", std::string_view("\x01\x00\x45\x67\x89\xAB\xCD\xEF", 8)},
        {"ab\0", std::string_view("ab\0", 3)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.view.size(), row.text.size()) << row.text;
        EXPECT_EQ(static_cast<const void*>(row.view.data()), static_cast<const void*>(row.text.data()));
    }
    static constexpr char kText[] = "a constexpr array with a literal's value";
    EXPECT_EQ(Des::ByteView(kText).size(), sizeof kText - 1);
    // A literal key is as many bytes as it has characters.
    EXPECT_EQ(Des::KeyCheckValue(Des::Algorithm::Des, "\x01\x23\x45\x67\x89\xAB\xCD\xEF"),
              (std::array<std::uint8_t, 3>{0xD5, 0xD4, 0x4F}));
}

// Nothing converts whose length would have to be guessed: a char pointer (strlen), nullptr,
// arrays and pointers of wider or signed types.
TEST(ByteView, HoldersWithoutALengthDoNotConvert) {
    EXPECT_FALSE((std::is_constructible_v<Des::ByteView, const char*>));
    EXPECT_FALSE((std::is_constructible_v<Des::ByteView, char*>));
    EXPECT_FALSE((std::is_convertible_v<const char*, Des::ByteView>));
    EXPECT_FALSE((std::is_constructible_v<Des::ByteView, std::nullptr_t>));
    EXPECT_FALSE((std::is_constructible_v<Des::ByteView, const std::uint8_t*>));
    EXPECT_FALSE((std::is_constructible_v<Des::ByteView, const signed char (&)[8]>));
    EXPECT_FALSE((std::is_constructible_v<Des::ByteView, const std::uint16_t (&)[4]>));
    EXPECT_FALSE((std::is_constructible_v<Des::ByteView, const std::vector<int>&>));
    EXPECT_FALSE((std::is_constructible_v<Des::MutableByteView, const std::vector<std::uint8_t>&>));
    EXPECT_FALSE((std::is_constructible_v<Des::MutableByteView, char*>));
}

// Output arrays are written whole: a char buffer is its N bytes.
TEST(MutableByteView, ArraysAndContainersAreTheirWholeSize) {
    char chars[16];
    unsigned char uchars[16];
    std::vector<std::uint8_t> vector(16);
    std::string string(16, '\0');
    const Des::MutableByteView rows[] = {chars, uchars, vector, string, std::span(chars)};
    for (const Des::MutableByteView& v : rows) EXPECT_EQ(v.size(), 16u);
}

}  // namespace
