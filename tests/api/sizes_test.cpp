// SPDX-License-Identifier: MIT
// The size functions near SIZE_MAX: an output size that does not fit in std::size_t is
// ErrorCode::TooLong, never a wrapped small number (a buffer sized by it would be overrun).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "des/cipher.h"

namespace {

using Des::Direction;
using Des::ErrorCode;
using Des::Padding;

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();  // 2^n - 1, 7 mod 8

ErrorCode CodeOf(const auto& call) {
    try {
        (void)call();
    } catch (const Des::Error& e) {
        return e.code();
    }
    ADD_FAILURE() << "no error";
    return ErrorCode::Unsupported;
}

TEST(Sizes, PaddedLengthNearTheTop) {
    // A padding that adds 1 to 8 bytes: the last length that fits is kMax - 8.
    for (Padding p : {Padding::Pkcs7, Padding::X923, Padding::Iso7816, Padding::Iso10126, Padding::Space, Padding::Mcrypt}) {
        EXPECT_EQ(Des::PaddedLength(p, kMax - 8), kMax - 7);
        for (std::size_t n : {kMax - 7, kMax - 1, kMax})
            EXPECT_EQ(CodeOf([&] { return Des::PaddedLength(p, n); }), ErrorCode::TooLong) << n;
    }
    // Zero rounds up: whole blocks stay, a partial block at the top does not fit.
    EXPECT_EQ(Des::PaddedLength(Padding::Zero, kMax - 7), kMax - 7);
    EXPECT_EQ(Des::PaddedLength(Padding::Zero, kMax - 14), kMax - 7);
    for (std::size_t n : {kMax - 6, kMax})
        EXPECT_EQ(CodeOf([&] { return Des::PaddedLength(Padding::Zero, n); }), ErrorCode::TooLong) << n;
    EXPECT_EQ(Des::PaddedLength(Padding::None, kMax), kMax);
}

// With 5 bytes pending, the input so far is 5 more than the length asked about.
TEST(Sizes, UpdateAndFinishSizesCountThePendingBytes) {
    const std::uint8_t key[24] = {1, 2, 3, 4, 5, 6, 7, 8}, iv[8] = {};
    const struct {
        const char* cipher;
        Direction direction;
        Padding padding;
        std::size_t length;
        std::size_t update;  // 0: TooLong
        std::size_t finish;  // 0: TooLong
    } rows[] = {
        {"des-cbc", Direction::Encrypt, Padding::Pkcs7, kMax - 5, kMax - 7, 0},
        {"des-cbc", Direction::Encrypt, Padding::Pkcs7, kMax - 13, kMax - 15, kMax - 7},
        {"des-cbc", Direction::Encrypt, Padding::Pkcs7, kMax - 4, 0, 0},
        {"des-cbc", Direction::Encrypt, Padding::Pkcs7, kMax, 0, 0},
        {"des-ecb", Direction::Encrypt, Padding::Zero, kMax - 12, kMax - 7, kMax - 7},
        {"des-ecb", Direction::Encrypt, Padding::Zero, kMax - 5, kMax - 7, 0},
        {"des-cbc", Direction::Encrypt, Padding::None, kMax - 5, kMax - 7, kMax},
        {"des-cbc", Direction::Decrypt, Padding::Pkcs7, kMax - 5, kMax - 7, kMax},  // the last block kept
        {"des-cbc", Direction::Decrypt, Padding::None, kMax - 4, 0, 0},
        {"des-ede3-cbc", Direction::Decrypt, Padding::X923, kMax, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.cipher) + " " + std::string(Des::Name(row.padding)) + " kMax - " +
                     std::to_string(kMax - row.length));
        const Des::CipherSpec spec = Des::CipherNamed(row.cipher);
        Des::Cipher c(spec, row.direction, row.padding, Des::ByteView(key, Des::KeyLength(spec.algorithm)),
                      Des::ByteView(iv, Des::IvLength(spec.mode)));
        std::uint8_t out[8];
        EXPECT_EQ(c.Update("12345", out), 0u);
        if (row.update != 0) EXPECT_EQ(c.UpdateSize(row.length), row.update);
        else EXPECT_EQ(CodeOf([&] { return c.UpdateSize(row.length); }), ErrorCode::TooLong);
        if (row.finish != 0) EXPECT_EQ(c.FinishSize(row.length), row.finish);
        else EXPECT_EQ(CodeOf([&] { return c.FinishSize(row.length); }), ErrorCode::TooLong);
    }
}

// A stream mode passes bytes through: any length is its own size.
TEST(Sizes, StreamModesAreTheLengthItself) {
    const std::uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8}, iv[8] = {};
    for (const char* name : {"des-cfb", "des-cfb8", "des-ofb"}) {
        Des::Cipher c(name, Direction::Encrypt, Padding::None, key, iv);
        std::uint8_t out[5];
        EXPECT_EQ(c.Update("12345", out), 5u);
        EXPECT_EQ(c.UpdateSize(kMax), kMax) << name;
        EXPECT_EQ(c.FinishSize(kMax), kMax) << name;
    }
}

// Update and Finish find it before they read or write anything, and the object goes on.
TEST(Sizes, UpdateAndFinishRefuseBeforeTouchingAByte) {
    const std::uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8}, iv[8] = {};
    Des::Cipher c("des-cbc", Direction::Encrypt, Padding::Pkcs7, key, iv);
    std::uint8_t out[16];
    EXPECT_EQ(c.Update("12345", out), 0u);
    const std::uint8_t tiny[1] = {0};
    const Des::ByteView huge(tiny, kMax - 2);  // never read: the size is refused first
    EXPECT_EQ(CodeOf([&] { return c.Update(huge, out); }), ErrorCode::TooLong);
    EXPECT_EQ(CodeOf([&] { return c.Finish(huge, out); }), ErrorCode::TooLong);
    EXPECT_EQ(c.Finish("678", out), 16u);
}

}  // namespace
