// SPDX-License-Identifier: MIT
// Every misuse of the cipher API is a Des::Error with its code, and leaves the object usable
// where the header says so.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "des/cipher.h"
#include "tests/api/openssl_oracle.h"

namespace {

using ApiTest::Bytes;
using Des::Algorithm;
using Des::Direction;
using Des::ErrorCode;
using Des::Mode;
using Des::Padding;

// Runs `call` and returns the code it threw; the message must name `culprit`.
ErrorCode CodeOf(const std::function<void()>& call, const std::string& culprit = "") {
    try {
        call();
    } catch (const Des::Error& e) {
        const std::exception& base = e;  // one family, under std::exception
        EXPECT_NE(std::string(base.what()).find(culprit), std::string::npos) << base.what();
        return e.code();
    }
    ADD_FAILURE() << "no error";
    return ErrorCode::Unsupported;
}

const Bytes kIv(8, 0x33);

TEST(CipherMisuse, KeyLengthsAreCheckedNeverFolded) {
    for (Algorithm a : {Algorithm::Des, Algorithm::DesEde, Algorithm::DesEde3})
        for (std::size_t n : {0, 1, 7, 9, 15, 16, 17, 23, 24, 25, 32}) {
            if (n == Des::KeyLength(a)) continue;
            const Bytes key(n, 0x5C);
            EXPECT_EQ(CodeOf([&] { Des::Cipher(a, Mode::Cbc, Direction::Encrypt, Padding::Pkcs7, key, kIv); },
                             std::string(Des::Name(a))),
                      ErrorCode::KeyLength)
                << n;
            EXPECT_EQ(CodeOf([&] { (void)Des::KeyCheckValue(a, key); }), ErrorCode::KeyLength);
            EXPECT_EQ(CodeOf([&] { (void)Des::Mac::CbcMac(a, Padding::Zero, key); }), ErrorCode::KeyLength);
        }
    EXPECT_EQ(CodeOf([] { (void)Des::Mac::Retail(Padding::Zero, Bytes(24, 1)); }, "16-byte"), ErrorCode::KeyLength);
}

TEST(CipherMisuse, IvRules) {
    const Bytes key(8, 1);
    const auto make = [&](Mode m, Bytes iv) {
        return [=] { Des::Cipher(Algorithm::Des, m, Direction::Decrypt, Padding::None, key, iv); };
    };
    EXPECT_EQ(CodeOf(make(Mode::Ecb, Bytes(8, 0)), "des-ecb takes no IV"), ErrorCode::IvLength);
    for (Mode m : {Mode::Cbc, Mode::Cfb64, Mode::Cfb8, Mode::Ofb}) {
        EXPECT_EQ(CodeOf(make(m, {}), "needs an 8-byte IV"), ErrorCode::MissingIv);
        for (std::size_t n : {1, 7, 9, 16}) EXPECT_EQ(CodeOf(make(m, Bytes(n, 0))), ErrorCode::IvLength);
    }
    Des::Cipher c(Algorithm::Des, Mode::Cbc, Direction::Encrypt, Padding::Pkcs7, key, kIv);
    EXPECT_EQ(CodeOf([&] { c.Restart(); }), ErrorCode::MissingIv);
    EXPECT_EQ(CodeOf([] { (void)Des::Mac::CbcMac(Algorithm::Des, Padding::Zero, Bytes(8, 1), Bytes(7, 0)); }),
              ErrorCode::IvLength);
}

TEST(CipherMisuse, UnknownNames) {
    for (const char* name : {"", "des-ede3-xts", "aes-128-cbc", "des-", "des-ede4-cbc", "descbc"})
        EXPECT_EQ(CodeOf([&] { (void)Des::CipherNamed(name); }, name), ErrorCode::UnknownName) << name;
    for (const char* name : {"", "pkcs5", "zeros", "iso-7816"})
        EXPECT_EQ(CodeOf([&] { (void)Des::PaddingNamed(name); }), ErrorCode::UnknownName) << name;
    for (const char* name : {"", "cfb1", "ctr", "des-cbc", "cbc "})
        EXPECT_EQ(CodeOf([&] { (void)Des::ModeNamed(name); }), ErrorCode::UnknownName) << name;
    EXPECT_EQ(CodeOf([] { Des::Cipher("des-ede3-gcm", Direction::Encrypt, Padding::None, Bytes(24, 1)); }),
              ErrorCode::UnknownName);
    EXPECT_EQ(CodeOf([] { (void)Des::Name(static_cast<Padding>(99)); }), ErrorCode::UnknownName);
}

TEST(CipherMisuse, FinishedObjectsRefuseUntilRestart) {
    Des::Cipher c("des-cbc", Direction::Encrypt, Padding::Pkcs7, Bytes(8, 1), kIv);
    const Bytes first = ApiTest::AsBytes(c.Finish("abc"));
    EXPECT_EQ(CodeOf([&] { (void)c.Finish(); }, "Finish after Finish"), ErrorCode::Finished);
    EXPECT_EQ(CodeOf([&] { (void)c.Update("x"); }, "Update after Finish"), ErrorCode::Finished);
    c.Restart(kIv);
    EXPECT_EQ(ApiTest::AsBytes(c.Finish("abc")), first);

    Des::Mac mac = Des::Mac::CbcMac(Algorithm::Des, Padding::Zero, Bytes(8, 1));
    mac.Update("abc");
    const Bytes tag = mac.Finish();
    EXPECT_EQ(CodeOf([&] { (void)mac.Finish(); }), ErrorCode::Finished);
    EXPECT_EQ(CodeOf([&] { mac.Update("x"); }), ErrorCode::Finished);
    EXPECT_EQ(CodeOf([&] { (void)mac.Verify(tag); }), ErrorCode::Finished);
    mac.Restart();
    mac.Update("abc");
    EXPECT_TRUE(mac.Verify(tag));
}

TEST(CipherMisuse, MovedFromObjectsAreAClearError) {
    Des::Cipher a("des-ede-ofb", Direction::Encrypt, Padding::None, Bytes(16, 1), kIv);
    Des::Cipher b = std::move(a);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { (void)a.Update("x"); }, [&] { (void)a.Finish(); }, [&] { (void)a.UpdateSize(1); },
             [&] { (void)a.FinishSize(1); }, [&] { a.Restart(kIv); }, [&] { (void)a.Spec(); }})
        EXPECT_EQ(CodeOf(call, "moved from"), ErrorCode::MovedFrom);
    EXPECT_EQ(b.Finish("hello").size(), 5u);  // the new owner works
    a = std::move(b);                          // a moved-from object may be assigned to
    a.Restart(kIv);
    EXPECT_EQ(a.Finish("hello").size(), 5u);

    Des::Mac m = Des::Mac::Retail(Padding::Iso7816, Bytes(16, 3));
    Des::Mac n = std::move(m);
    EXPECT_EQ(CodeOf([&] { m.Update("x"); }, "moved from"), ErrorCode::MovedFrom);
    EXPECT_EQ(CodeOf([&] { (void)m.Finish(); }), ErrorCode::MovedFrom);
    EXPECT_EQ(n.Finish().size(), 8u);
}

TEST(CipherMisuse, OutputTooSmallChangesNothing) {
    const Bytes key(24, 9), data = ApiTest::RandomBytes(1, 21);
    const Bytes whole = ApiTest::AsBytes(Des::Cipher("des-ede3-cbc", Direction::Encrypt, Padding::X923, key, kIv).Finish(data));
    Des::Cipher c("des-ede3-cbc", Direction::Encrypt, Padding::X923, key, kIv);
    Bytes out(32);
    EXPECT_EQ(CodeOf([&] { (void)c.Update(data, Des::MutableByteView(out.data(), 15)); }, "16"), ErrorCode::OutputTooSmall);
    EXPECT_EQ(CodeOf([&] { (void)c.Finish(data, Des::MutableByteView(out.data(), 23)); }, "24"), ErrorCode::OutputTooSmall);
    EXPECT_EQ(c.Finish(data, out), 24u);
    out.resize(24);
    EXPECT_EQ(out, whole);
}

TEST(CipherMisuse, LengthsAModeCannotTake) {
    const Bytes key(8, 4);
    EXPECT_EQ(CodeOf([&] { (void)Des::Cipher("des-cbc", Direction::Encrypt, Padding::None, key, kIv).Finish("seven!!"); },
                     "whole 8-byte blocks"),
              ErrorCode::NotWholeBlocks);
    EXPECT_EQ(CodeOf([&] { (void)Des::Cipher("des-ecb", Direction::Decrypt, Padding::None, key).Finish(Bytes(9)); }),
              ErrorCode::NotWholeBlocks);
    for (Padding p : {Padding::Pkcs7, Padding::X923, Padding::Iso7816, Padding::Iso10126, Padding::Space, Padding::Mcrypt,
                      Padding::Zero}) {
        EXPECT_EQ(CodeOf([&] { (void)Des::Cipher("des-ofb", Direction::Decrypt, p, key, kIv).Finish(Bytes(12)); }),
                  ErrorCode::NotWholeBlocks);
        if (p != Padding::Zero) {  // an empty message under zero padding is an empty ciphertext
            EXPECT_EQ(CodeOf([&] { (void)Des::Cipher("des-cbc", Direction::Decrypt, p, key, kIv).Finish(); }, "empty"),
                      ErrorCode::NotWholeBlocks);
        }
    }
    EXPECT_TRUE(Des::Cipher("des-cbc", Direction::Decrypt, Padding::Zero, key, kIv).Finish().empty());
    // The refusal comes first: the object is still open and takes the rest.
    Des::Cipher c("des-cbc", Direction::Encrypt, Padding::None, key, kIv);
    EXPECT_EQ(CodeOf([&] { (void)c.Finish("abc"); }), ErrorCode::NotWholeBlocks);
    EXPECT_EQ(c.Finish("abcdefgh").size(), 8u);
}

TEST(MacMisuse, PaddingsAndWidths) {
    for (Padding p : {Padding::X923, Padding::Iso10126, Padding::Space, Padding::Mcrypt})
        EXPECT_EQ(CodeOf([&] { (void)Des::Mac::CbcMac(Algorithm::DesEde3, p, Bytes(24, 1)); }, std::string(Des::Name(p))),
                  ErrorCode::Unsupported);
    Des::Mac m = Des::Mac::CbcMac(Algorithm::Des, Padding::None, Bytes(8, 1));
    EXPECT_EQ(CodeOf([&] { (void)m.Finish(); }, "whole 8-byte blocks"), ErrorCode::NotWholeBlocks);  // empty
    m.Update("abc");
    EXPECT_EQ(CodeOf([&] { (void)m.Finish(); }), ErrorCode::NotWholeBlocks);
    for (std::size_t bits : {0, 65, 128}) {
        EXPECT_EQ(CodeOf([&] { (void)m.Finish(bits); }, "1 to 64 bits"), ErrorCode::Unsupported);
        EXPECT_EQ(CodeOf([&] { (void)Des::Mac::CbcMac(Algorithm::Des, Padding::Zero, Bytes(8, 1), {}, bits); }, "1 to 64 bits"),
                  ErrorCode::Unsupported);
        EXPECT_EQ(CodeOf([&] { (void)Des::Mac::Retail(Padding::Zero, Bytes(16, 1), {}, bits); }, "1 to 64 bits"),
                  ErrorCode::Unsupported);
    }
    // The verifier's own width must be one; a tag of another length is only a false answer.
    for (std::size_t bits : {0, 65}) EXPECT_EQ(CodeOf([&] { (void)m.Verify(Bytes(8), bits); }, "1 to 64 bits"), ErrorCode::Unsupported);
}

}  // namespace
