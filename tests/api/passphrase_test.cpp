// SPDX-License-Identifier: MIT
// The passphrase API (des/passphrase.h): its derivations against RFC 6070, the key and IV that
// `openssl enc -P` prints and pycryptodome's PBKDF1, and files that `openssl enc` wrote.
#include "des/passphrase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using Des::Algorithm;
using Des::Derivation;
using Des::Digest;
using Des::ErrorCode;
using Des::Kdf;
using TestSupport::FromHex;
using TestSupport::ToHex;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string KeyAndIv(const Des::DerivedKey& derived) { return Upper(ToHex(derived.Key()) + ToHex(derived.Iv())); }

// RFC 6070's PBKDF2-HMAC-SHA1 vectors. The derivation gives key and IV, the start of the PBKDF2
// output (24 + 8 bytes for DesEde3, 8 + 8 for Des); each vector's dkLen bytes are checked.
TEST(PassphraseDerivation, Pbkdf2HmacSha1IsRfc6070) {
    struct Case {
        std::string passphrase, salt;
        std::uint32_t iterations;
        Algorithm algorithm;
        const char* derived;
    };
    const Case cases[] = {
        {"password", "salt", 1, Algorithm::DesEde3, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, Algorithm::DesEde3, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, Algorithm::DesEde3, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, Algorithm::DesEde3,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, Algorithm::Des, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iterations) + " " + c.passphrase);
        const Des::DerivedKey derived = Des::DeriveKey(Derivation::Pbkdf2(Digest::Sha1, c.iterations), c.passphrase, c.salt, c.algorithm);
        const std::string expected = Upper(c.derived);
        EXPECT_EQ(KeyAndIv(derived).substr(0, expected.size()), expected);
    }
}

// What `openssl enc -<cipher> [-pbkdf2 -iter N] -md D -S 0102030405A6B7C8 -P` prints (OpenSSL
// 3.0) for the passphrase "correct horse battery staple", pycryptodome's PBKDF1 for pbes1, and
// `openssl kdf` for pkcs12 (tests/cli/pkcs8_pbe_test.sh reads what openssl pkcs8 -v1 writes).
TEST(PassphraseDerivation, KeyAndIvAreThoseOfOpensslEncAndPbkdf1) {
    const std::string passphrase = "correct horse battery staple";
    const std::string salt = "0102030405A6B7C8";
    struct Case {
        Derivation derivation;
        Algorithm algorithm;
        const char* key;
        const char* iv;
    };
    const Case cases[] = {
        {Derivation::Evp(Digest::Md5), Algorithm::DesEde3, "8F07739DE5784756CEC2FD76F4330FA884DD321462BC2608", "B7418022B693BCD8"},
        {Derivation::Evp(Digest::Sha1), Algorithm::DesEde3, "95BFFF42FA23835FCD56713846AC8FD82709E8A7A9BB330A", "35780B1AFAA03CB3"},
        {Derivation::Evp(Digest::Sha256), Algorithm::DesEde3, "83234D78A697A4FC0D0288E83EDA0EF519AEBA69DA8B6F59", "E3A98B3F3599704F"},
        {Derivation::Evp(Digest::Sha512), Algorithm::DesEde3, "092914BBCD76CEDA0169824C9B3B56F4A0D30BCFEDF40244", "1FE0E42EA3E9D9A1"},
        {Derivation::Evp(Digest::Md5), Algorithm::DesEde, "8F07739DE5784756CEC2FD76F4330FA8", "84DD321462BC2608"},
        {Derivation::Pbkdf2(), Algorithm::DesEde3, "D47C4ADC22EB527B0CAF40C901330BE6FEC784DC3517D43C", "CD050BCB90829F1B"},
        {Derivation::Pbkdf2(Digest::Sha1, 1), Algorithm::DesEde3, "8850DC18892A032A511C850405B010B5CEB047E0C321F29D", "F0D09A446B391528"},
        {Derivation::Pbkdf2(Digest::Sha512, 7), Algorithm::DesEde, "F02F30FE78304FDEDBA2E5D98AA35F5B", "339686821B666807"},
        {Derivation::Pbkdf2(Digest::Md5, 3), Algorithm::Des, "6775E3FC472BF42A", "26925FE7BD18EB34"},
        {Derivation::Pbes1(Digest::Md5, 1), Algorithm::Des, "8F07739DE5784756", "CEC2FD76F4330FA8"},
        {Derivation::Pbes1(Digest::Md5, 1000), Algorithm::Des, "382A02346ED00F45", "55ACE6176A61164F"},
        {Derivation::Pbes1(Digest::Sha1, 1000), Algorithm::Des, "75F8DEB3612EAC5B", "D09D79C780A89839"},
        // `openssl kdf PKCS12KDF` with the passphrase's BMPString (its closing NUL included), id 1 and 2.
        {Derivation::Pkcs12(Digest::Sha1, 2048), Algorithm::DesEde3, "7E7252EE54F245CD09420D3CC8420F28B26337D047B258ED",
         "50D5EBD55B24AD1D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Des::Name(c.derivation.kdf)) + " " + std::string(Des::Name(c.derivation.digest)) + " " +
                     std::to_string(c.derivation.iterations) + " " + std::string(Des::Name(c.algorithm)));
        const Des::DerivedKey derived = Des::DeriveKey(c.derivation, passphrase, FromHex(salt), c.algorithm);
        EXPECT_EQ(Upper(ToHex(derived.Key())), c.key);
        EXPECT_EQ(Upper(ToHex(derived.Iv())), c.iv);
    }
    // openssl enc -nosalt: EVP_BytesToKey without a salt.
    const Des::DerivedKey unsalted = Des::DeriveKey(Derivation::Evp(Digest::Md5), passphrase, {}, Algorithm::DesEde3);
    EXPECT_EQ(KeyAndIv(unsalted), "9CC2AE8A1BA7A93DA39B46FC1019C481F5EED4F36A1DE685" "9CAD92C665562831");
}

// Files `openssl enc -pass env:PW [-pbkdf2 ...] -md ...` wrote (OpenSSL 3.0, a random salt in the
// header), read back, and written again by EncryptSalted with their salt: the same bytes.
TEST(SaltedFormat, OpensslEncFilesDecryptAndEncryptAgainToTheSameBytes) {
    const std::string passphrase = "correct horse battery staple";
    struct Case {
        const char* cipher;
        Derivation derivation;
        const char* file;
        std::string plaintext;
    };
    const Case cases[] = {
        {"des-ede3-cbc", Derivation::Pbkdf2(),
         "53616c7465645f5f996822c45390745016a62b7b7654183553e09e05b1472d106aabbc33e3340ab06ad54e0739465367e99674858324eeee",
         "Attack at dawn; the bridge at noon.\n"},
        {"des-ede-cbc", Derivation::Evp(Digest::Md5),
         "53616c7465645f5f6b1fa2b8b3f706eaf5525926d7c132fa152a8346ecb47b021b382d7c7ae2f4271765626748da5e8ecc9499080ab3ad37",
         "Attack at dawn; the bridge at noon.\n"},
        {"des-cbc", Derivation::Pbkdf2(Digest::Sha512, 5), "53616c7465645f5fd769b0735de2edbfab8d1800c54e10e4", ""},
        {"des-ede3-ofb", Derivation::Pbkdf2(), "53616c7465645f5f8cb5be5c5c36a96f37ecc4b07e09dec004be7b68", "twelve bytes"},
        {"des-ede3-ecb", Derivation::Evp(Digest::Sha1), "53616c7465645f5fa67b40531c1fb6516bc09beafb3a5a7e5a133eb5024ae16b",
         "twelve bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        const std::vector<std::uint8_t> file = FromHex(c.file);
        const bool stream = Des::CipherNamed(c.cipher).mode == Des::Mode::Ofb;
        const Des::Padding padding = stream ? Des::Padding::None : Des::Padding::Pkcs7;
        const Des::SecureBytes plain = Des::DecryptSalted(c.cipher, c.derivation, passphrase, file, padding);
        EXPECT_EQ(std::string(plain.begin(), plain.end()), c.plaintext);
        const Des::Salt salt = Des::ReadSaltedHeader(file);
        EXPECT_EQ(Des::EncryptSalted(c.cipher, c.derivation, passphrase, c.plaintext, padding, salt), file);
    }
}

TEST(SaltedFormat, HeaderAndFreshSalts) {
    const std::vector<std::uint8_t> salt = FromHex("0011223344556677");
    const Des::SaltedHeader header = Des::MakeSaltedHeader(salt);
    EXPECT_EQ(ToHex(header), "53616c7465645f5f0011223344556677");
    EXPECT_TRUE(Des::HasSaltedHeader(header));
    EXPECT_EQ(ToHex(Des::ReadSaltedHeader(header)), "0011223344556677");
    for (const std::size_t at : {0u, 7u}) {  // the magic's first and last byte
        Des::SaltedHeader other = header;
        other[at] ^= 0x20;
        EXPECT_FALSE(Des::HasSaltedHeader(other));
    }
    EXPECT_FALSE(Des::HasSaltedHeader(Des::ByteView(header.data(), 15)));
    // Two encryptions without a salt given: two random salts, each in its header.
    const auto a = Des::EncryptSalted("des-cbc", Derivation::Pbkdf2(Digest::Sha256, 1), "pw", "text");
    const auto b = Des::EncryptSalted("des-cbc", Derivation::Pbkdf2(Digest::Sha256, 1), "pw", "text");
    EXPECT_NE(Des::ReadSaltedHeader(a), Des::ReadSaltedHeader(b));
    EXPECT_EQ(Des::DecryptSalted("des-cbc", Derivation::Pbkdf2(Digest::Sha256, 1), "pw", a),
              std::vector<std::uint8_t>({'t', 'e', 'x', 't'}));
}

ErrorCode CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Des::Error& error) {
        return error.code();
    }
    ADD_FAILURE() << "no Des::Error";
    return ErrorCode::MovedFrom;
}

TEST(PassphraseErrors, EachRuleHasItsCode) {
    const std::vector<std::uint8_t> salt8(8, 1);
    const auto derive = [&](Derivation d, Des::ByteView salt, Algorithm a) {
        return [=] { (void)Des::DeriveKey(d, "pw", salt, a); };
    };
    struct Case {
        const char* what;
        std::function<void()> call;
        ErrorCode code;
    };
    const Case cases[] = {
        {"no iterations", derive(Derivation::Pbkdf2(Digest::Sha256, 0), salt8, Algorithm::Des), ErrorCode::IterationCount},
        {"too many iterations", derive(Derivation::Pbkdf2(Digest::Sha256, 0x80000000u), salt8, Algorithm::Des),
         ErrorCode::IterationCount},
        {"evp, no iterations", derive(Derivation::Evp(Digest::Md5, 0), salt8, Algorithm::Des), ErrorCode::IterationCount},
        {"pbkdf2 without salt", derive(Derivation::Pbkdf2(), {}, Algorithm::Des), ErrorCode::SaltLength},
        {"pbes1, 7-byte salt", derive(Derivation::Pbes1(Digest::Md5, 1), Des::ByteView(salt8.data(), 7), Algorithm::Des),
         ErrorCode::SaltLength},
        {"pbes1, triple DES", derive(Derivation::Pbes1(Digest::Md5, 1), salt8, Algorithm::DesEde3), ErrorCode::Unsupported},
        {"pbes1, sha256", derive(Derivation::Pbes1(Digest::Sha256, 1), salt8, Algorithm::Des), ErrorCode::Unsupported},
        {"no such digest", derive({Kdf::Evp, static_cast<Digest>(9), 1}, salt8, Algorithm::Des), ErrorCode::UnknownName},
        {"no such derivation", derive({static_cast<Kdf>(9), Digest::Md5, 1}, salt8, Algorithm::Des), ErrorCode::UnknownName},
        {"header of a 7-byte salt", [&] { (void)Des::MakeSaltedHeader(Des::ByteView(salt8.data(), 7)); }, ErrorCode::SaltLength},
        {"short header", [] { (void)Des::ReadSaltedHeader("Salted__1234567"); }, ErrorCode::NoHeader},
        {"no header", [] { (void)Des::ReadSaltedHeader("salted__12345678"); }, ErrorCode::NoHeader},
        {"decrypt without header",
         [] { (void)Des::DecryptSalted("des-cbc", Derivation::Pbkdf2(), "pw", "0123456789abcdef01234567"); }, ErrorCode::NoHeader},
        {"digest name", [] { (void)Des::DigestNamed("sha3"); }, ErrorCode::UnknownName},
    };
    for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
    EXPECT_EQ(Des::DigestNamed("SHA256"), Digest::Sha256);
}

// A wrong passphrase is found by the padding check, as a wrong key is.
TEST(PassphraseErrors, AWrongPassphraseFailsThePaddingCheck) {
    const Derivation d = Derivation::Pbkdf2(Digest::Sha256, 1);
    const Des::Salt salt{1, 2, 3, 4, 5, 6, 7, 8};
    const auto file = Des::EncryptSalted("des-ede3-cbc", d, "right", "a message of some length", Des::Padding::Pkcs7, salt);
    // ("wrong" does not happen to give a valid padding, as about one passphrase in 256 would.)
    EXPECT_EQ(CodeOf([&] { (void)Des::DecryptSalted("des-ede3-cbc", d, "wrong", file); }), ErrorCode::BadPadding);
}

TEST(DerivedKey, AMoveLeavesNoKeyBehind) {
    Des::DerivedKey a = Des::DeriveKey(Derivation::Pbkdf2(Digest::Sha1, 1), "password", "salt", Algorithm::DesEde3);
    const std::string bytes = KeyAndIv(a);
    Des::DerivedKey b = std::move(a);
    EXPECT_EQ(KeyAndIv(b), bytes);
    EXPECT_TRUE(a.Key().empty());                                              // NOLINT: checked on purpose
    EXPECT_EQ(ToHex(a.Iv()), "0000000000000000");                              // NOLINT
}

}  // namespace
