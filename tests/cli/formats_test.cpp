// SPDX-License-Identifier: MIT
// End-to-end tests of vdes on the data other tools make: every mode and padding scheme against
// libcrypto in process (and a subset against the openssl command), openssl's passphrase files,
// base64, the payment MAC and many files at once. Every refusal must leave no output file.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <utility>

#include "tests/cli/openssl_command.h"
#include "tests/cli/process.h"
#include "tests/frontends/oracle.h"
#include "tests/support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using CliTest::OpensslHasDes;
using CliTest::Options;
using CliTest::Result;
using CliTest::TempDir;
constexpr auto Random = CliTest::RandomText;

const std::string KeyHex = "0123456789ABCDEF";
const std::string IvHex = "1234567890ABCDEF";
const std::string Passphrase = "an old passphrase";
// Under a wrong cipher or derivation a padding checks by chance now and then; under this salt none
// of the table's files is such a case (PaddingDecidesBetweenCandidatesAndATieIsRefused shows some).
const std::string SaltHex = "5A17C0FFEE123456";
constexpr int DefaultIterations = 10000;  // openssl enc -pbkdf2 without -iter

Result Vdes(std::vector<std::string> args, Options options = {}) {
    args.insert(args.begin(), VDES_BINARY);
    options.env.emplace("K", KeyHex);
    options.env.emplace("P", Passphrase);
    return CliTest::Run(args, options);
}

Des::TCipherMode ModeOf(const std::string& name) {
    return name == "cbc" ? Des::CBC : name == "ecb" ? Des::ECB : name == "cfb" ? Des::CFB : Des::OFB;
}

bool StreamMode(const std::string& mode) { return mode == "cfb" || mode == "ofb"; }

// libcrypto in process under `key` and `iv`.
std::string Cipher(const std::string& mode, const std::string& data, bool encrypt, const Des::TBlock& key,
                   const Des::TBlock& iv) {
    FrontEndTest::OpenSsl openssl(ModeOf(mode), key, iv);
    const Bytes in(data.begin(), data.end());
    const Bytes out = encrypt ? openssl.Encrypt(in) : openssl.Decrypt(in);
    return {out.begin(), out.end()};
}

std::string Cipher(const std::string& mode, const std::string& data, bool encrypt) {
    return Cipher(mode, data, encrypt, TestSupport::BlockFromHex(KeyHex), TestSupport::BlockFromHex(IvHex));
}

// Each scheme's padding written out here from its definition; iso10126's and mcrypt's random
// bytes are 0xA5, and x923's bytes before the count are `x923_filler` (ANSI X9.23 lets them be any:
// we write zeros, Bouncy Castle random bytes).
std::string Pad(const std::string& scheme, const std::string& data, char x923_filler = '\0') {
    const std::size_t p = 8 - data.size() % 8;
    if (scheme == "none") return data;
    if (scheme == "zero") return data + std::string(data.size() % 8 == 0 && !data.empty() ? 0 : p, '\0');
    if (scheme == "pkcs7") return data + std::string(p, static_cast<char>(p));
    if (scheme == "x923") return data + std::string(p - 1, x923_filler) + static_cast<char>(p);
    if (scheme == "iso7816") return data + '\x80' + std::string(p - 1, '\0');
    if (scheme == "space") return data + std::string(p, ' ');
    if (scheme == "mcrypt") return data + std::string(p - 1, '\xA5') + static_cast<char>(8 - p);
    return data + std::string(p - 1, '\xA5') + static_cast<char>(p);  // iso10126
}

std::vector<std::string> KeyArgs(const std::string& mode) {
    return {"--key-hex", "env:K", "--iv-hex", IvHex, "-m", mode};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

Result Openssl(const std::string& mode, const std::vector<std::string>& args, const std::string& input) {
    return CliTest::OpensslEnc(mode, args, input, {{"P", Passphrase}});
}

const char* const Modes[] = {"cbc", "ecb", "cfb", "ofb"};
const char* const Schemes[] = {"pkcs7", "none", "zero", "x923", "iso7816", "iso10126", "space", "mcrypt"};
const std::size_t Lengths[] = {0, 1, 7, 8, 9, 4095, 4096, 4097};

// --- Every mode x padding scheme x length, both ways ------------------------------------------

struct PaddingCase {
    std::string mode, scheme;
    std::size_t length;
};

class PaddingTable : public testing::TestWithParam<PaddingCase> {};

TEST_P(PaddingTable, EncryptsAsLibcryptoAndDecryptsItsCiphertext) {
    const auto& [mode, scheme, length] = GetParam();
    const TempDir dir;
    std::string plain = Random(length, static_cast<unsigned>(length) * 7 + 1);
    // zero and space padding would strip a final 0 or space
    if (!plain.empty()) plain.back() = static_cast<char>(plain.back() | 1);
    CliTest::WriteFile(dir / "plain", plain);
    const bool refused = scheme == "none" && !StreamMode(mode) && length % 8 != 0;

    // Encryption.
    const Result enc = Vdes(Concat({"encrypt", "--padding", scheme, "-i", dir / "plain", "-o", dir / "out"}, KeyArgs(mode)));
    if (refused) {
        EXPECT_EQ(enc.exit_code, 2) << enc.err;
        EXPECT_NE(enc.err.find("whole number of 8-byte blocks"), std::string::npos) << enc.err;
        EXPECT_FALSE(Exists(dir / "out"));
    } else {
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        const std::string cipher = CliTest::ReadFile(dir / "out");
        if (scheme == "iso10126" || scheme == "mcrypt") {  // random bytes: decipher, check the data and the count
            ASSERT_EQ(cipher.size(), length + 8 - length % 8);
            const std::string padded = Cipher(mode, cipher, false);
            EXPECT_EQ(padded.substr(0, length), plain);
            EXPECT_EQ(padded.back(), static_cast<char>(scheme == "mcrypt" ? length % 8 : 8 - length % 8));
        } else {
            EXPECT_EQ(cipher, Cipher(mode, Pad(scheme, plain), true));
        }
    }

    // Decryption of libcrypto's ciphertext of the padded data (x923's with other bytes than zeros
    // before the count); a partial block in ECB or CBC is random bytes, which no such cipher
    // could have made.
    const std::string cipher = refused ? Random(length, 5) : Cipher(mode, Pad(scheme, plain, '\xA5'), true);
    CliTest::WriteFile(dir / "cipher", cipher);
    const Result dec = Vdes(Concat({"decrypt", "--padding", scheme, "-i", dir / "cipher", "-o", dir / "back"}, KeyArgs(mode)));
    if (refused) {
        EXPECT_EQ(dec.exit_code, 4) << dec.err;
        EXPECT_FALSE(Exists(dir / "back"));
    } else {
        ASSERT_EQ(dec.exit_code, 0) << dec.err;
        EXPECT_EQ(CliTest::ReadFile(dir / "back"), plain);
    }
}

std::vector<PaddingCase> PaddingCases() {
    std::vector<PaddingCase> cases;
    for (const char* mode : Modes)
        for (const char* scheme : Schemes)
            for (const std::size_t length : Lengths) cases.push_back({mode, scheme, length});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Vdes, PaddingTable, testing::ValuesIn(PaddingCases()),
                         [](const testing::TestParamInfo<PaddingCase>& param) {
                             return param.param.mode + "_" + param.param.scheme + "_" + std::to_string(param.param.length);
                         });

// Padding that does not check: exit 4, no output, and a message that says what it means.
TEST(VdesPadding, BrokenPaddingIsRefusedWithNoOutput) {
    const TempDir dir;
    // A last block that ends in 02 03 is neither pkcs7 nor iso7816; one that ends in 09 has no
    // count of x923.
    const std::pair<const char*, const char*> cases[] = {{"pkcs7", "\x02\x03"}, {"iso7816", "\x02\x03"}, {"x923", "\x02\x09"}};
    for (const auto& [scheme, end] : cases) {
        SCOPED_TRACE(scheme);
        const std::string cipher = Cipher("cbc", Random(8, 3) + "\x11\x22\x33\x44\x55\x66" + end, true);
        CliTest::WriteFile(dir / "cipher", cipher);
        const Result r = Vdes(Concat({"decrypt", "--padding", scheme, "-i", dir / "cipher", "-o", dir / "out"}, KeyArgs("cbc")));
        EXPECT_EQ(r.exit_code, 4) << r.err;
        EXPECT_NE(r.err.find("padding does not check"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(dir / "out"));
    }
}

// The table reads files, whose size tells early; a pipe is refused at its end, writing nothing.
TEST(VdesPadding, NoneInBlockModesRefusesAPartialBlockFromAPipe) {
    const TempDir dir;
    for (const char* mode : {"ecb", "cbc"}) {
        Options in;
        in.input = Random(4096 * 20 + 3, 8);
        const Result r = Vdes(Concat({"encrypt", "--padding", "none", "-o", dir / "out"}, KeyArgs(mode)), in);
        EXPECT_EQ(r.exit_code, 2) << mode << r.err;
        EXPECT_FALSE(Exists(dir / "out")) << mode;
    }
}

// openssl writes CFB and OFB without padding: a vdes that expects padding must say so, never cut.
TEST(VdesPadding, StreamModeFileOfPartialBlocksAsksForPaddingNone) {
    const TempDir dir;
    for (const char* mode : {"cfb", "ofb"}) {
        SCOPED_TRACE(mode);
        const std::string plain = Random(2048 + 5, 11);
        CliTest::WriteFile(dir / "cipher", Cipher(mode, plain, true));
        const Result r = Vdes(Concat({"decrypt", "-i", dir / "cipher", "-o", dir / "out"}, KeyArgs(mode)));
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_NE(r.err.find("not a whole number of blocks: if it was made by openssl enc in CFB or OFB, add "
                             "--padding none"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(Exists(dir / "out"));
        const Result ok = Vdes(Concat({"decrypt", "--padding", "none", "-i", dir / "cipher", "-o", dir / "out"}, KeyArgs(mode)));
        ASSERT_EQ(ok.exit_code, 0) << ok.err;
        EXPECT_EQ(CliTest::ReadFile(dir / "out"), plain);
        std::remove((dir / "out").c_str());
    }
}

// The same through the openssl command, where it is installed: its output decrypts, ours is its.
TEST(VdesPadding, OpensslCommandAgreesWithoutPaddingAndWithPkcs7) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    for (const char* mode : Modes) {
        for (const std::size_t length : {0u, 9u, 4096u, 4097u}) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(length));
            const std::string plain = Random(length, static_cast<unsigned>(length) + 3);
            const std::vector<std::string> key{"-K", KeyHex, "-iv", IvHex};
            // Unpadded: any length in CFB and OFB, whole blocks in ECB and CBC.
            if (StreamMode(mode) || length % 8 == 0) {
                const Result theirs = Openssl(mode, Concat(key, {"-nopad"}), plain);
                ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
                Options in;
                in.input = plain;
                const Result ours = Vdes(Concat({"encrypt", "--padding", "none"}, KeyArgs(mode)), in);
                ASSERT_EQ(ours.exit_code, 0) << ours.err;
                EXPECT_EQ(ours.out, theirs.out);
                in.input = theirs.out;
                const Result back = Vdes(Concat({"decrypt", "--padding", "none"}, KeyArgs(mode)), in);
                ASSERT_EQ(back.exit_code, 0) << back.err;
                EXPECT_EQ(back.out, plain);
            }
            if (!StreamMode(mode)) {
                const Result theirs = Openssl(mode, key, plain);
                ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
                Options in;
                in.input = theirs.out;
                const Result back = Vdes(Concat({"decrypt"}, KeyArgs(mode)), in);
                ASSERT_EQ(back.exit_code, 0) << back.err;
                EXPECT_EQ(back.out, plain);
            }
        }
    }
}

// --- Triple DES and CFB-8 -----------------------------------------------------------------------

const std::string Key2Hex = "0123456789ABCDEFFEDCBA9876543210";
const std::string Key3Hex = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567";

std::string KeyHexOf(const std::string& cipher) { return cipher == "des" ? KeyHex : cipher == "des-ede" ? Key2Hex : Key3Hex; }

// `openssl enc -CIPHER-MODE`, as openssl names the pair (des-cbc, des-ede3-cfb8; des-ede-ecb is
// plain des-ede, des-ede3-ecb des-ede3).
std::string OpensslName(const std::string& cipher, const std::string& mode) {
    if (cipher != "des" && mode == "ecb") return cipher.substr(4);  // "ede" or "ede3" after "-des-"
    return (cipher == "des" ? "" : cipher.substr(4) + "-") + mode;
}

// Every cipher, mode and a padding, against the openssl command both ways: pkcs7 in ECB and CBC,
// none in the stream modes (any length, as openssl writes them).
TEST(VdesTripleDes, EveryCipherAndModeAsOpensslEnc) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    for (const std::string cipher : {"des", "des-ede", "des-ede3"}) {
        for (const std::string mode : {"ecb", "cbc", "cfb", "cfb8", "ofb"}) {
            if (cipher == "des-ede" && mode == "cfb8") continue;  // openssl has no des-ede-cfb8
            const bool stream = mode != "ecb" && mode != "cbc";
            for (const std::size_t length : {0u, 7u, 8u, 1001u}) {
                SCOPED_TRACE(cipher + " " + mode + " " + std::to_string(length));
                const std::string plain = Random(length, static_cast<unsigned>(length) + 50);
                std::vector<std::string> theirs{"-K", KeyHexOf(cipher)};
                if (mode != "ecb") theirs = Concat(theirs, {"-iv", IvHex});
                if (stream) theirs.push_back("-nopad");
                const Result made = Openssl(OpensslName(cipher, mode), theirs, plain);
                ASSERT_EQ(made.exit_code, 0) << made.err;
                Options in;
                in.input = plain;
                in.env = {{"K", KeyHexOf(cipher)}};
                std::vector<std::string> ours{"--cipher", cipher, "-m", mode, "--key-hex", "env:K", "-q"};
                if (mode != "ecb") ours = Concat(ours, {"--iv-hex", IvHex});
                if (stream) ours = Concat(ours, {"--padding", "none"});
                const Result enc = Vdes(Concat({"encrypt", "-f"}, ours), in);
                ASSERT_EQ(enc.exit_code, 0) << enc.err;
                EXPECT_EQ(TestSupport::ToHex(FrontEndTest::AsBytes(enc.out)), TestSupport::ToHex(FrontEndTest::AsBytes(made.out)));
                in.input = made.out;
                const Result dec = Vdes(Concat({"decrypt"}, ours), in);
                ASSERT_EQ(dec.exit_code, 0) << dec.err;
                EXPECT_EQ(dec.out, plain);
            }
        }
    }
}

// --pass derives the key length of the cipher, as openssl enc -des-ede3-cbc and -des-ede-cbc do.
TEST(VdesTripleDes, PassphraseFilesOfOpensslTripleDes) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const std::string plain = Random(333, 51);
    for (const std::string cipher : {"des-ede", "des-ede3"}) {
        for (const std::vector<std::string>& derivation :
             {std::vector<std::string>{"-md", "sha512"}, std::vector<std::string>{"-pbkdf2", "-md", "sha256"}}) {
            SCOPED_TRACE(cipher + " " + derivation.front());
            const Result made = Openssl(cipher.substr(4) + "-cbc", Concat({"-pass", "env:P"}, derivation), plain);
            ASSERT_EQ(made.exit_code, 0) << made.err;
            const std::vector<std::string> ours{"--cipher", cipher, "--pass", "env:P", "--kdf",
                                                derivation.front() == "-pbkdf2" ? "pbkdf2" : "evp", "--md", derivation.back()};
            Options in;
            in.input = made.out;
            const Result back = Vdes(Concat({"decrypt"}, ours), in);
            ASSERT_EQ(back.exit_code, 0) << back.err;
            EXPECT_EQ(back.out, plain);
            in.input = plain;
            const Result enc = Vdes(Concat({"encrypt"}, ours), in);
            ASSERT_EQ(enc.exit_code, 0) << enc.err;
            const Result read = Openssl(cipher.substr(4) + "-cbc", Concat({"-d", "-pass", "env:P"}, derivation), enc.out);
            ASSERT_EQ(read.exit_code, 0) << read.err;
            EXPECT_EQ(read.out, plain);
        }
    }
}

// Java 17's PBEWithMD5AndTripleDES ciphertexts of "Attack at dawn; the bridge at noon.\n" under
// "correct horse battery staple", salts with distinct and with equal halves (the JDK reverses
// the first half then), decrypted by vdes --kdf java-3des; and vdes's own encryption read back.
TEST(VdesJavaTripleDes, JavaPbeWithMd5AndTripleDesCiphertexts) {
    const std::string plain = "Attack at dawn; the bridge at noon.\n";
    struct Case {
        const char* salt;
        const char* iterations;
        const char* ciphertext;
    };
    const Case cases[] = {
        {"0102030405A6B7C8", "1000", "28abc3fb81b881505b95d1af1e8da25903eb04efebecf99c9b0bff33686bbcf8fe5a2f272e051602"},
        {"A1B2C3D4A1B2C3D4", "1000", "97f033edc93edff843827683b52e7914140fbe330cdd78c9926a7477951dab132eb3fd19336b9fc7"},
        {"0102030405A6B7C8", "1", "634956deb0492847dfc84b1dae600d4288dc542dae0150290c9e48bc15fb7d506d1a6ebdbefb6c43"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.salt) + " " + c.iterations);
        const std::vector<std::string> args{"--pass", "env:J", "--kdf", "java-3des", "--salt-hex", c.salt,
                                            "--iter", c.iterations, "--cipher", "des-ede3"};
        const Bytes java = TestSupport::FromHex(c.ciphertext);
        Options in;
        in.env = {{"J", "correct horse battery staple"}};
        in.input = std::string(java.begin(), java.end());
        const Result dec = Vdes(Concat({"decrypt"}, args), in);
        ASSERT_EQ(dec.exit_code, 0) << dec.err;
        EXPECT_EQ(dec.out, plain);
        in.input = plain;
        const Result enc = Vdes(Concat({"encrypt", "-f"}, args), in);
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        EXPECT_EQ(enc.out, std::string(java.begin(), java.end()));
    }
}

// vdes -m ofb8: Bouncy Castle 1.72's OFBBlockCipher(DESEngine, 8) bytes for "Now is the time for
// all Now" under KeyHex and IvHex; any length without padding, and back.
TEST(VdesOfb8, BouncyCastleBytesBothWays) {
    const std::string plain = "Now is the time for all Now";
    const Bytes expected = TestSupport::FromHex("f34a2850c9c64985d684ad96d772e2f243ea499abee8ae956e3344");
    Options in;
    in.input = plain;
    const Result enc = Vdes({"encrypt", "-m", "ofb8", "--padding", "none", "--key-hex", "env:K", "--iv-hex", IvHex, "-f"}, in);
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    EXPECT_EQ(enc.out, std::string(expected.begin(), expected.end()));
    in.input = enc.out;
    const Result dec = Vdes({"decrypt", "-m", "ofb8", "--padding", "none", "--key-hex", "env:K", "--iv-hex", IvHex}, in);
    ASSERT_EQ(dec.exit_code, 0) << dec.err;
    EXPECT_EQ(dec.out, plain);
}

// --iv-hex beside --pass takes the key from the derivation and the IV given, as openssl enc -pass
// ... -iv does; --no-header writes and reads the ciphertext alone, as openssl enc -S writes it.
TEST(VdesPassphraseParts, IvGivenAndNoHeaderAreOpensslEncsIvAndS) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const std::string plain = Random(77, 61);
    struct Case {
        std::string cipher;
        std::vector<std::string> openssl, vdes;
    };
    const Case cases[] = {
        {"des-ede3", {"-md", "md5"}, {"--kdf", "md5"}},
        {"des", {"-md", "sha1"}, {"--kdf", "evp", "--md", "sha1"}},
        {"des-ede3", {"-pbkdf2", "-iter", "3"}, {"--kdf", "pbkdf2", "--iter", "3"}},
    };
    for (const Case& c : cases) {
        for (const bool iv_given : {true, false}) {
            SCOPED_TRACE(c.cipher + " " + c.openssl.front() + (iv_given ? " -iv" : ""));
            std::vector<std::string> openssl_args = Concat({"-pass", "env:P", "-S", SaltHex}, c.openssl);
            std::vector<std::string> ours = Concat({"--cipher", c.cipher, "--pass", "env:P", "--salt-hex", SaltHex,
                                                    "--no-header"}, c.vdes);
            if (iv_given) {
                openssl_args = Concat(openssl_args, {"-iv", IvHex});
                ours = Concat(ours, {"--iv-hex", IvHex});
            }
            const std::string mode = c.cipher == "des" ? "cbc" : c.cipher.substr(4) + "-cbc";
            const Result made = Openssl(mode, openssl_args, plain);
            ASSERT_EQ(made.exit_code, 0) << made.err;
            ASSERT_NE(made.out.rfind("Salted__", 0), 0u) << "openssl wrote a header under -S";
            Options in;
            in.input = plain;
            const Result enc = Vdes(Concat({"encrypt"}, ours), in);
            ASSERT_EQ(enc.exit_code, 0) << enc.err;
            EXPECT_EQ(enc.out, made.out);
            in.input = made.out;
            const Result dec = Vdes(Concat({"decrypt"}, ours), in);
            ASSERT_EQ(dec.exit_code, 0) << dec.err;
            EXPECT_EQ(dec.out, plain);
        }
    }
}

// PBKDF2 salts of 1 to 64 bytes under --no-header (certtool writes 18 to 21, .NET any): the key
// and IV are libcrypto's PBKDF2-HMAC of that salt, the bytes libcrypto's CBC under them.
TEST(VdesPassphraseParts, Pbkdf2SaltsOfAnyLengthWithoutHeader) {
    const std::string plain = Random(40, 62);
    for (const std::size_t salt_bytes : {1u, 8u, 20u, 64u}) {
        SCOPED_TRACE(salt_bytes);
        const std::string salt = Random(salt_bytes, static_cast<unsigned>(salt_bytes));
        std::array<std::uint8_t, 16> derived{};
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(Passphrase.data(), static_cast<int>(Passphrase.size()),
                                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 5,
                                    EVP_sha256(), 16, derived.data()),
                  1);
        Des::TBlock key{}, iv{};
        std::copy_n(derived.begin(), 8, key.begin());
        std::copy_n(derived.begin() + 8, 8, iv.begin());
        const std::string expected = Cipher("cbc", Pad("pkcs7", plain), true, key, iv);
        const std::vector<std::string> ours{"--pass", "env:P", "--kdf", "pbkdf2", "--iter", "5", "--no-header",
                                            "--salt-hex", TestSupport::ToHex(FrontEndTest::AsBytes(salt))};
        Options in;
        in.input = plain;
        const Result enc = Vdes(Concat({"encrypt"}, ours), in);
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        EXPECT_EQ(enc.out, expected);
        in.input = expected;
        const Result dec = Vdes(Concat({"decrypt"}, ours), in);
        ASSERT_EQ(dec.exit_code, 0) << dec.err;
        EXPECT_EQ(dec.out, plain);
    }
}

TEST(VdesPassphraseParts, SaltsAndHeadersOutsideTheRulesAreRefused) {
    const std::string salt20(40, 'a');
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--kdf", "pbkdf2", "--salt-hex", salt20}, "--no-header"},            // a header holds 8 bytes
        {{"--kdf", "md5", "--salt-hex", salt20, "--no-header"}, "pbkdf2"},      // evp takes 8
        {{"--kdf", "pbkdf2", "--salt-hex", std::string(130, 'a'), "--no-header"}, "1 to 64"},
        {{"--kdf", "pbkdf2", "--salt-hex", "abc", "--no-header"}, "1 to 64"},
        {{"--kdf", "pbkdf2", "--no-header"}, "--salt-hex"},
        {{"--key-hex", "env:K", "--no-header"}, "--pass"},
    };
    for (const Case& c : cases) {
        for (const char* op : {"encrypt", "decrypt"}) {
            std::vector<std::string> args = Concat({op}, c.args);
            if (c.args.front() != "--key-hex") args = Concat(args, {"--pass", "env:P"});
            SCOPED_TRACE(testing::PrintToString(args));
            Options in;
            in.input = std::string(16, 'x');
            const Result r = Vdes(args, in);
            EXPECT_EQ(r.exit_code, 2) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

// Java's JCE: DESede/CBC/PKCS5Padding under a 24-byte key encrypts, vdes decrypts, and back.
TEST(VdesTripleDes, JavaDesedeBothWays) {
    const TempDir dir;
    CliTest::WriteFile(dir / "Ede.java", R"(import javax.crypto.*;
import javax.crypto.spec.*;
import java.nio.file.*;
public class Ede {
    public static void main(String[] a) throws Exception {
        java.util.HexFormat hex = java.util.HexFormat.of();
        Cipher c = Cipher.getInstance("DESede/CBC/PKCS5Padding");
        c.init(a[0].equals("encrypt") ? Cipher.ENCRYPT_MODE : Cipher.DECRYPT_MODE,
               new SecretKeySpec(hex.parseHex(a[1]), "DESede"), new IvParameterSpec(hex.parseHex(a[2])));
        Files.write(Paths.get(a[4]), c.doFinal(Files.readAllBytes(Paths.get(a[3]))));
    }
})");
    const auto java = [&](const std::string& op, const std::string& in, const std::string& out) {
        return CliTest::Run({"java", dir / "Ede.java", op, Key3Hex, IvHex, in, out});
    };
    const std::string plain = Random(77, 53);
    CliTest::WriteFile(dir / "plain", plain);
    try {
        if (java("encrypt", dir / "plain", dir / "theirs").exit_code != 0) GTEST_SKIP() << "java cannot run here";
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no java: " << error.what();
    }
    Options env;
    env.env = {{"K", Key3Hex}};
    const std::vector<std::string> key{"--cipher", "des-ede3", "--key-hex", "env:K", "--iv-hex", IvHex};
    const Result back = Vdes(Concat({"decrypt", "-i", dir / "theirs"}, key), env);
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out, plain);
    ASSERT_EQ(Vdes(Concat({"encrypt", "-i", dir / "plain", "-o", dir / "ours"}, key), env).exit_code, 0);
    EXPECT_EQ(CliTest::ReadFile(dir / "ours"), CliTest::ReadFile(dir / "theirs"));
    ASSERT_EQ(java("decrypt", dir / "ours", dir / "back").exit_code, 0);
    EXPECT_EQ(CliTest::ReadFile(dir / "back"), plain);
}

// The key's length is the cipher's, in hex digits; -k folds onto a single DES key only.
TEST(VdesTripleDes, KeyOfTheWrongLengthIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string key;
        std::string message;
    };
    for (const Case& c : {Case{{"--cipher", "des-ede3", "--key-hex", "env:K"}, Key2Hex, "not 48 hex digits"},
                          Case{{"--cipher", "des-ede", "--key-hex", "env:K"}, KeyHex, "not 32 hex digits"},
                          Case{{"--key-hex", "env:K"}, Key3Hex.substr(0, 40), "not 16, 32 or 48 hex digits"},
                          Case{{"--cipher", "des-ede3", "-k", "env:K"}, Key3Hex, "-k folds a key text onto one DES key"},
                          Case{{"--cipher", "aes"}, KeyHex, "--cipher: unknown cipher 'aes'"}}) {
        SCOPED_TRACE(c.message);
        Options in;
        in.input = "data";
        in.env = {{"K", c.key}};
        const Result r = Vdes(Concat(Concat({"encrypt", "-a", "--iv-hex", IvHex}, c.args), {}), in);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The key check value of each cipher: openssl's ECB encryption of a zero block, its first 3 bytes.
TEST(VdesTripleDes, KeyCheckValueOfEachCipher) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    for (const std::string cipher : {"des", "des-ede", "des-ede3"}) {
        SCOPED_TRACE(cipher);
        const Result zero = Openssl(OpensslName(cipher, "ecb"), {"-K", KeyHexOf(cipher), "-nopad"}, std::string(8, '\0'));
        ASSERT_EQ(zero.exit_code, 0) << zero.err;
        std::string expected = TestSupport::ToHex(FrontEndTest::AsBytes(zero.out.substr(0, 3)));
        for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Options env;
        env.env = {{"K", KeyHexOf(cipher)}};
        const Result kcv = Vdes({"kcv", "--cipher", cipher, "--key-hex", "env:K"}, env);
        ASSERT_EQ(kcv.exit_code, 0) << kcv.err;
        EXPECT_EQ(kcv.out, expected + "\n");
    }
}

// --- openssl's passphrase files ---------------------------------------------------------------

struct Derivation {
    std::string kdf;                     // vdes --kdf
    std::vector<std::string> openssl;    // openssl enc's flags for it
    std::vector<std::string> vdes;       // vdes's
    int iterations;
};

const Derivation Derivations[] = {
    {"md5", {"-md", "md5"}, {"--kdf", "md5"}, 1},
    {"sha256", {"-md", "sha256"}, {"--kdf", "sha256"}, 1},
    {"pbkdf2", {"-pbkdf2"}, {"--kdf", "pbkdf2"}, DefaultIterations},
    {"pbkdf2", {"-pbkdf2", "-iter", "1000"}, {"--kdf", "pbkdf2", "--iter", "1000"}, 1000},
};

// The key and IV of a derivation, from libcrypto (where the openssl command is absent).
void Derive(const Derivation& d, const Bytes& salt, Des::TBlock& key, Des::TBlock& iv) {
    std::uint8_t out[16];
    if (d.kdf == "pbkdf2") {
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(Passphrase.data(), static_cast<int>(Passphrase.size()), salt.data(), 8, d.iterations,
                                    EVP_sha256(), 16, out),
                  1);
    } else {
        ASSERT_EQ(EVP_BytesToKey(EVP_des_cbc(), d.kdf == "md5" ? EVP_md5() : EVP_sha256(), salt.data(),
                                 reinterpret_cast<const unsigned char*>(Passphrase.data()),
                                 static_cast<int>(Passphrase.size()), 1, out, out + 8),
                  8);
    }
    std::copy(out, out + 8, key.begin());
    std::copy(out + 8, out + 16, iv.begin());
}

// What `openssl enc -pass env:P -S SALT` writes: openssl 3 leaves the header out when the salt is
// given, so it is put in front here. Without the command: libcrypto with the same derivation.
std::string OpensslPassFile(const std::string& mode, const Derivation& d, const std::string& plain) {
    std::string body;
    if (OpensslHasDes()) {
        const Result r = Openssl(mode, Concat({"-pass", "env:P", "-S", SaltHex}, d.openssl), plain);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        body = r.out;
        if (body.rfind("Salted__", 0) == 0) body = body.substr(16);  // openssl before 3 wrote it anyway
    } else {
        Des::TBlock key{}, iv{};
        Derive(d, TestSupport::FromHex(SaltHex), key, iv);
        body = Cipher(mode, StreamMode(mode) ? plain : Pad("pkcs7", plain), true, key, iv);
    }
    const Bytes salt = TestSupport::FromHex(SaltHex);
    return "Salted__" + std::string(salt.begin(), salt.end()) + body;
}

TEST(VdesPassphrase, EveryDerivationAndModeBothWays) {
    const TempDir dir;
    for (const char* mode : Modes) {
        for (const Derivation& d : Derivations) {
            for (const std::size_t length : {0u, 3u, 1000u}) {
                SCOPED_TRACE(std::string(mode) + " " + d.kdf + " " + std::to_string(d.iterations) + " length " +
                             std::to_string(length));
                const std::string plain = Random(length, static_cast<unsigned>(length) + 17);
                const std::string theirs = OpensslPassFile(mode, d, plain);
                Options in;
                in.input = plain;
                const std::vector<std::string> args = Concat({"-m", mode, "--pass", "env:P"}, d.vdes);
                const Result ours = Vdes(Concat({"encrypt", "--salt-hex", SaltHex}, args), in);
                ASSERT_EQ(ours.exit_code, 0) << ours.err;
                EXPECT_EQ(TestSupport::ToHex(FrontEndTest::AsBytes(ours.out)), TestSupport::ToHex(FrontEndTest::AsBytes(theirs)));

                // Decryption reads the salt from the header; in ECB and CBC it finds the derivation.
                CliTest::WriteFile(dir / "file", theirs);
                std::vector<std::string> dec{"decrypt", "-m", mode, "--pass", "env:P"};
                if (StreamMode(mode) || (d.kdf == "pbkdf2" && d.iterations != DefaultIterations)) dec = Concat(dec, d.vdes);
                const Result back = Vdes(Concat(dec, {"-i", dir / "file", "-o", dir / "out"}));
                ASSERT_EQ(back.exit_code, 0) << back.err;
                EXPECT_EQ(CliTest::ReadFile(dir / "out"), plain);
                // From a pipe, which cannot be read twice, the derivation is found as well.
                Options piped;
                piped.input = theirs;
                const Result from_pipe = Vdes(dec, piped);
                ASSERT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
                EXPECT_EQ(from_pipe.out, plain);
            }
        }
    }
}

// With no --salt-hex, a fresh salt each time; openssl reads what vdes wrote.
TEST(VdesPassphrase, RandomSaltAndOpensslDecryptsIt) {
    const std::string plain = Random(777, 5);
    Options in;
    in.input = plain;
    const Result a = Vdes({"encrypt", "--pass", "env:P"}, in);
    const Result b = Vdes({"encrypt", "--pass", "env:P"}, in);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_EQ(a.out.size(), 16 + 784u);
    EXPECT_EQ(a.out.substr(0, 8), "Salted__");
    EXPECT_NE(a.out.substr(8, 8), b.out.substr(8, 8));
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    for (const char* mode : Modes) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> kdf = StreamMode(mode) ? std::vector<std::string>{"--kdf", "pbkdf2"} : std::vector<std::string>{};
        const Result ours = Vdes(Concat({"encrypt", "-m", mode, "--pass", "env:P"}, kdf), in);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        const Result theirs = Openssl(mode, {"-d", "-pass", "env:P", "-pbkdf2"}, ours.out);
        ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
        EXPECT_EQ(theirs.out, plain);
        // And the other way, with openssl's own random salt and header, through a pipe. The
        // cipher and derivation are named: under a random salt another's padding checks now and then.
        const Result made = Openssl(mode, {"-pass", "env:P", "-md", "md5"}, plain);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        in.input = made.out;
        const Result back = Vdes({"decrypt", "-m", mode, "--pass", "env:P", "--kdf", "md5", "--cipher", "des"}, in);
        in.input = plain;
        ASSERT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(back.out, plain);
    }
}

// When the padding of more than one cipher and derivation checks, the one that checks over more
// bytes is taken (a wrong key checks p bytes once in 256^p); a tie is refused, naming the options
// that settle it. The salts were found by a search with pycryptodome; the files are made by libcrypto.
TEST(VdesPassphrase, PaddingDecidesBetweenCandidatesAndATieIsRefused) {
    struct Case {
        std::string salt;
        std::string plain;  // encrypted with des, evp md5
        std::string refusal;  // none: the file decrypts without options
    };
    const Case cases[] = {
        // Its 5 bytes of padding against another derivation's chance 1.
        {"A1B2C3D4E5F60718", Random(3, 20), ""},
        // 1 byte of padding under des evp md5 and under des-ede3 evp sha1.
        {"5A17000000000007", "seven!!",
         "the padding checks under more than one of the ciphers and derivations tried (des evp md5, des-ede3 evp sha1): "
         "give --cipher des --kdf evp --md md5 or --cipher des-ede3 --kdf evp --md sha1"},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.salt);
        const std::string out = dir / ("out" + c.salt);
        const Bytes salt = TestSupport::FromHex(c.salt);
        Des::TBlock key{}, iv{};
        Derive(Derivations[0], salt, key, iv);
        CliTest::WriteFile(dir / "file", "Salted__" + std::string(salt.begin(), salt.end()) +
                                             Cipher("cbc", Pad("pkcs7", c.plain), true, key, iv));
        const Result r = Vdes({"decrypt", "--pass", "env:P", "-i", dir / "file", "-o", out});
        if (c.refusal.empty()) {
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(CliTest::ReadFile(out), c.plain);
            continue;
        }
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out));
        // Either option alone settles it.
        for (const std::vector<std::string>& fix :
             {std::vector<std::string>{"--cipher", "des"}, std::vector<std::string>{"--kdf", "md5"}}) {
            const Result fixed = Vdes(Concat({"decrypt", "--pass", "env:P", "-i", dir / "file", "-o", out}, fix));
            ASSERT_EQ(fixed.exit_code, 0) << fixed.err;
            EXPECT_EQ(CliTest::ReadFile(out), c.plain);
        }
    }
}

// --pass prompt asks for a passphrase on the terminal: twice when encrypting, once when decrypting.
TEST(VdesPassphrase, PromptAsksForThePassphraseTwiceWhenEncrypting) {
    const TempDir dir;
    const std::string plain = Random(50, 31);
    CliTest::WriteFile(dir / "plain", plain);
    // Runs vdes on a terminal of its own, types the passphrase at each of `prompts`; returns what
    // the terminal showed.
    const auto prompted = [](const std::vector<std::string>& args, const std::vector<std::string>& prompts) {
        CliTest::Pty pty;
        Options options;
        options.terminal = pty.SlaveName();
        CliTest::Process process(Concat({VDES_BINARY}, args), options);
        std::string screen;
        for (const std::string& prompt : prompts) {
            screen = pty.ReadUntil(prompt, 5000);
            if (screen.find(prompt) == std::string::npos) break;
            pty.Type(Passphrase + "\n");
        }
        const Result r = process.Wait();
        screen = pty.ReadUntil("\n\n", 200);
        EXPECT_EQ(r.exit_code, 0) << r.err << screen;
        return screen;
    };
    try {
        CliTest::Pty probe;
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no pseudo-terminal: " << error.what();
    }
    const std::string asked = prompted({"encrypt", "--pass", "prompt", "--kdf", "md5", "--salt-hex", SaltHex, "-i",
                                        dir / "plain", "-o", dir / "cipher"},
                                       {"Passphrase: ", "Passphrase again: "});
    EXPECT_NE(asked.find("Passphrase: "), std::string::npos) << asked;
    EXPECT_NE(asked.find("Passphrase again: "), std::string::npos) << asked;
    EXPECT_EQ(asked.find("Key"), std::string::npos) << asked;
    EXPECT_EQ(CliTest::ReadFile(dir / "cipher"), OpensslPassFile("cbc", Derivations[0], plain));

    const std::string once = prompted({"decrypt", "--pass", "prompt", "-i", dir / "cipher", "-o", dir / "back"}, {"Passphrase: "});
    EXPECT_EQ(once.find("again"), std::string::npos) << once;
    EXPECT_EQ(CliTest::ReadFile(dir / "back"), plain);
}

// A file made with openssl enc -S has no header: --salt-hex gives the salt.
TEST(VdesPassphrase, HeaderlessFileTakesTheSaltFromTheCommandLine) {
    const std::string plain = Random(100, 9);
    const std::string file = OpensslPassFile("cbc", Derivations[0], plain);
    Options in;
    in.input = file.substr(16);
    const Result back = Vdes({"decrypt", "--pass", "env:P", "--kdf", "md5", "--salt-hex", SaltHex}, in);
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out, plain);
    const Result none = Vdes({"decrypt", "--pass", "env:P", "--kdf", "md5"}, in);
    EXPECT_EQ(none.exit_code, 4);
    EXPECT_NE(none.err.find("Salted__"), std::string::npos) << none.err;
}

TEST(VdesPassphrase, RefusalsLeaveNoOutput) {
    const TempDir dir;
    const std::string plain = Random(100, 21);
    CliTest::WriteFile(dir / "cbc", OpensslPassFile("cbc", Derivations[1], plain));
    CliTest::WriteFile(dir / "ofb", OpensslPassFile("ofb", Derivations[1], plain));
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {{"decrypt", "--pass", "env:WRONG", "-i", dir / "cbc"}, {{"WRONG", "not it"}}, 4, "--kdf"},
        {{"decrypt", "--pass", "env:P", "--kdf", "md5", "--cipher", "des", "-i", dir / "cbc"}, {}, 4,
         "wrong passphrase, --kdf, --iter or mode, or not a ciphertext of this format (its padding does not check)"},
        {{"decrypt", "--pass", "env:P", "--kdf", "md5", "-i", dir / "cbc"}, {}, 4,
         "the padding checks under none of the ciphers (des-ede3, des-ede, des) and derivations (evp md5) tried"},
        {{"decrypt", "-m", "ofb", "--pass", "env:P", "-i", dir / "ofb"}, {}, 2, "--kdf"},
        {{"decrypt", "--pass", "env:P", "-i", dir / "cbc", "--iv", "an iv text"}, {}, 2, "--iv"},
        {{"encrypt", "--pass", "P", "-i", dir / "cbc"}, {}, 2, "never the passphrase itself"},
        {{"encrypt", "--pass", "env:P", "--kdf", "sha1", "-i", dir / "cbc"}, {}, 2, "sha1"},
        {{"encrypt", "--pass", "env:P", "--salt-hex", "0102", "-i", dir / "cbc"}, {}, 2, "--salt-hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 3] + " " + c.message);
        Options options;
        options.env = c.env;
        const Result r = Vdes(Concat(c.args, {"-o", dir / "out"}), options);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(Passphrase), std::string::npos);
        EXPECT_FALSE(Exists(dir / "out"));
    }
}

// Every digest of openssl enc -md, with and without -pbkdf2: openssl's files (with its own random
// salt and header) read with the derivation named, vdes's files read by openssl. Where the
// digest is one that decryption tries by itself, a fixed-salt file is found without naming it.
TEST(VdesPassphrase, OpensslDigestsBothWays) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const TempDir dir;
    const std::string plain = Random(300, 41);
    struct Case {
        std::string kdf, md;
        bool found;  // among the derivations decryption tries by itself
    };
    for (const Case& c : {Case{"evp", "md5", true}, Case{"evp", "sha1", true}, Case{"evp", "sha256", true},
                          Case{"evp", "sha512", false}, Case{"pbkdf2", "sha1", false}, Case{"pbkdf2", "sha256", true},
                          Case{"pbkdf2", "sha512", false}}) {
        SCOPED_TRACE(c.kdf + " " + c.md);
        std::vector<std::string> theirs{"-pass", "env:P", "-md", c.md};
        if (c.kdf == "pbkdf2") theirs.push_back("-pbkdf2");
        const Result made = Openssl("cbc", theirs, plain);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        Options in;
        in.input = made.out;
        // The cipher named: under openssl's random salt another's padding checks now and then.
        const Result back = Vdes({"decrypt", "--pass", "env:P", "--kdf", c.kdf, "--md", c.md, "--cipher", "des"}, in);
        ASSERT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(back.out, plain);

        in.input = plain;
        const Result ours = Vdes({"encrypt", "--pass", "env:P", "--kdf", c.kdf, "--md", c.md}, in);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        const Result read = Openssl("cbc", Concat({"-d"}, theirs), ours.out);
        ASSERT_EQ(read.exit_code, 0) << read.err;
        EXPECT_EQ(read.out, plain);

        const Result fixed = Vdes({"encrypt", "--pass", "env:P", "--kdf", c.kdf, "--md", c.md, "--salt-hex", SaltHex}, in);
        CliTest::WriteFile(dir / "file", fixed.out);
        const Result found = Vdes({"decrypt", "--pass", "env:P", "-i", dir / "file", "-o", dir / "out"});
        EXPECT_EQ(found.exit_code, c.found ? 0 : 4) << found.err;
        if (c.found) {
            EXPECT_EQ(CliTest::ReadFile(dir / "out"), plain);
        }
        // Naming the digest alone narrows the search to it, under both derivations.
        const Result by_digest = Vdes({"decrypt", "--pass", "env:P", "--md", c.md, "-i", dir / "file", "-o", dir / "out"});
        ASSERT_EQ(by_digest.exit_code, 0) << by_digest.err;
        EXPECT_EQ(CliTest::ReadFile(dir / "out"), plain);
    }
}

// --pass file: reads the file as openssl enc -pass file: does: the first line without its LF, a CR
// kept, up to a NUL, at most 1023 bytes, an empty line allowed. openssl writes, vdes reads, and
// the other way.
TEST(VdesPassphrase, PassFileReadAsOpensslReadsIt) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const TempDir dir;
    const std::string plain = Random(100, 43);
    for (const std::string& content : std::vector<std::string>{"pass\r\n", std::string("pa\0ss\nmore\n", 11), "pass",
                                                               std::string(1500, 'x') + "\n", std::string(1022, 'y') + "\nz\n",
                                                               "\n", "\r\n"}) {
        SCOPED_TRACE(content.size());
        CliTest::WriteSecretFile(dir / "pass", content);
        const Result made = Openssl("cbc", {"-pass", "file:" + dir / "pass", "-pbkdf2"}, plain);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        Options in;
        in.input = made.out;
        const Result back = Vdes({"decrypt", "--pass", "file:" + dir / "pass", "--kdf", "pbkdf2", "--cipher", "des"}, in);
        ASSERT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(back.out, plain);
        in.input = plain;
        const Result ours = Vdes({"encrypt", "--pass", "file:" + dir / "pass"}, in);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        const Result read = Openssl("cbc", {"-d", "-pass", "file:" + dir / "pass", "-pbkdf2"}, ours.out);
        ASSERT_EQ(read.exit_code, 0) << read.err;
        EXPECT_EQ(read.out, plain);
    }
    // A file without a byte holds no line: openssl refuses it, and so does vdes.
    CliTest::WriteSecretFile(dir / "pass", "");
    Options in;
    in.input = plain;
    EXPECT_NE(Openssl("cbc", {"-pass", "file:" + dir / "pass", "-pbkdf2"}, plain).exit_code, 0);
    const Result none = Vdes({"encrypt", "--pass", "file:" + dir / "pass"}, in);
    EXPECT_EQ(none.exit_code, 5) << none.err;
}

// Java's PBEWithMD5AndDES (PKCS #5 v1.5 PBES1): the JCE encrypts, vdes decrypts, and back.
TEST(VdesPassphrase, JavaPbeWithMd5AndDesBothWays) {
    const TempDir dir;
    CliTest::WriteFile(dir / "Pbe.java", R"(import javax.crypto.*;
import javax.crypto.spec.*;
import java.nio.file.*;
public class Pbe {
    public static void main(String[] a) throws Exception {
        SecretKey key = SecretKeyFactory.getInstance("PBEWithMD5AndDES").generateSecret(new PBEKeySpec(a[1].toCharArray()));
        Cipher c = Cipher.getInstance("PBEWithMD5AndDES");
        PBEParameterSpec spec = new PBEParameterSpec(java.util.HexFormat.of().parseHex(a[2]), Integer.parseInt(a[3]));
        c.init(a[0].equals("encrypt") ? Cipher.ENCRYPT_MODE : Cipher.DECRYPT_MODE, key, spec);
        Files.write(Paths.get(a[5]), c.doFinal(Files.readAllBytes(Paths.get(a[4]))));
    }
})");
    const auto java = [&](const std::string& op, const std::string& iterations, const std::string& in, const std::string& out) {
        return CliTest::Run({"java", dir / "Pbe.java", op, Passphrase, SaltHex, iterations, in, out});
    };
    try {
        if (java("encrypt", "1", dir / "Pbe.java", dir / "probe").exit_code != 0) GTEST_SKIP() << "java cannot run here";
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no java: " << error.what();
    }
    for (const auto& [length, iterations] : {std::pair{0, "1"}, std::pair{13, "1000"}, std::pair{64, "20"}}) {
        SCOPED_TRACE(length);
        const std::string plain = Random(static_cast<std::size_t>(length), 44);
        CliTest::WriteFile(dir / "plain", plain);
        ASSERT_EQ(java("encrypt", iterations, dir / "plain", dir / "theirs").exit_code, 0);
        const std::vector<std::string> pbe{"--pass", "env:P", "--kdf", "pbes1-md5", "--salt-hex", SaltHex, "--iter", iterations};
        const Result back = Vdes(Concat({"decrypt", "-i", dir / "theirs"}, pbe));
        ASSERT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(back.out, plain);
        const Result ours = Vdes(Concat({"encrypt", "-i", dir / "plain", "-o", dir / "ours"}, pbe));
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        EXPECT_EQ(CliTest::ReadFile(dir / "ours"), CliTest::ReadFile(dir / "theirs"));  // no header, no salt
        ASSERT_EQ(java("decrypt", iterations, dir / "ours", dir / "back").exit_code, 0);
        EXPECT_EQ(CliTest::ReadFile(dir / "back"), plain);
    }
    const Result no_salt = Vdes({"decrypt", "--pass", "env:P", "--kdf", "pbes1-md5", "--iter", "5", "-i", dir / "theirs"});
    EXPECT_EQ(no_salt.exit_code, 2);
    EXPECT_NE(no_salt.err.find("--salt-hex and --iter"), std::string::npos) << no_salt.err;
}

// A header-only file is too short, not a file of another format.
TEST(VdesPassphrase, HeaderAloneIsTooShort) {
    for (const std::string& file : {std::string("Salted__"), std::string("Salted__1234")}) {
        Options in;
        in.input = file;
        const Result r = Vdes({"decrypt", "--pass", "env:P", "--kdf", "md5"}, in);
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_NE(r.err.find("too short for an openssl passphrase file (" + std::to_string(file.size()) + " bytes"),
                  std::string::npos)
            << r.err;
    }
    // The whole header and nothing after it, the derivation left to be found.
    Options in;
    in.input = "Salted__12345678";
    const Result r = Vdes({"decrypt", "--pass", "env:P"}, in);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_NE(r.err.find("too short for an openssl passphrase file (its header and no ciphertext"), std::string::npos)
        << r.err;
}

// --- Text keys and Crypt::CBC's RandomIV header ------------------------------------------------

// --key-text as crypto-js, PHP's openssl_encrypt and Java's DESKeySpec take a text key: its first
// 8 bytes (16, 24 for Triple DES), zero-padded; openssl -K is given those bytes in hex.
TEST(VdesKeyText, FirstBytesZeroPadded) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const std::string plain = Random(50, 45);
    struct Case {
        std::string cipher, text, hex;
    };
    for (const Case& c : {Case{"des", "longpassword12", "6C6F6E6770617373"}, Case{"des", "abc", "6162630000000000"},
                          Case{"des-ede3", "abcdefghijklmnopqrstuvwxyz", "6162636465666768696A6B6C6D6E6F707172737475767778"},
                          Case{"des-ede", "short", "73686F7274000000" + std::string(16, '0')}}) {
        SCOPED_TRACE(c.cipher + " " + c.text);
        Options in;
        in.input = plain;
        in.env = {{"T", c.text}};
        const Result ours = Vdes({"encrypt", "--cipher", c.cipher, "--key-text", "env:T", "--iv-hex", IvHex}, in);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        const Result theirs = Openssl(OpensslName(c.cipher, "cbc"), {"-K", c.hex, "-iv", IvHex}, plain);
        EXPECT_EQ(ours.out, theirs.out);
    }
}

// Crypt::CBC with a literal key and its RandomIV header: the IV is read from the header.
TEST(VdesRandomIv, CryptCbcHeaderGivesTheIv) {
    const TempDir dir;
    const std::string plain = "Attack at dawn, with " + std::to_string(12345);
    const std::string script = "use Crypt::CBC; binmode STDOUT; print Crypt::CBC->new(-key => pack('H*', '" + KeyHex +
                               "'), -literal_key => 1, -pbkdf => 'randomiv', -nodeprecate => 1, -cipher => 'DES', "
                               "-header => 'randomiv')->encrypt('" + plain + "')";
    Result made;
    try {
        made = CliTest::Run({"perl", "-e", script});
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no perl: " << error.what();
    }
    if (made.exit_code != 0) GTEST_SKIP() << "no Crypt::CBC: " << made.err;
    ASSERT_EQ(made.out.substr(0, 8), "RandomIV");
    CliTest::WriteFile(dir / "file", made.out);
    const Result back = Vdes({"decrypt", "--key-hex", "env:K", "-i", dir / "file"});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out, plain);
    // An IV given that is not the header's is refused.
    const Result other = Vdes({"decrypt", "--key-hex", "env:K", "--iv-hex", "0000000000000000", "-i", dir / "file"});
    EXPECT_EQ(other.exit_code, 4);
    EXPECT_NE(other.err.find("RandomIV"), std::string::npos) << other.err;
}

// --- base64 ----------------------------------------------------------------------------------

TEST(VdesBase64, WrittenAsOpensslAAndReadWithOrWithoutLineBreaks) {
    for (const std::size_t length : {0u, 40u, 3000u}) {
        SCOPED_TRACE(length);
        const std::string plain = Random(length, static_cast<unsigned>(length) + 2);
        Options in;
        in.input = plain;
        const Result ours = Vdes(Concat({"encrypt", "-a"}, KeyArgs("cbc")), in);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        if (OpensslHasDes()) {
            const Result theirs = Openssl("cbc", {"-a", "-K", KeyHex, "-iv", IvHex}, plain);
            EXPECT_EQ(ours.out, theirs.out);
        }
        // Lines of 64 characters, each with its line break.
        const std::string cipher = Cipher("cbc", Pad("pkcs7", plain), true);
        EXPECT_EQ(ours.out.size(), (cipher.size() + 2) / 3 * 4 + (cipher.size() + 47) / 48);
        EXPECT_EQ(ours.out.find('\n'), std::min<std::size_t>(64, ours.out.size() - 1));
        std::string one_line = ours.out;
        std::erase(one_line, '\n');
        for (const std::string& text : {ours.out, one_line}) {
            in.input = text;
            const Result back = Vdes(Concat({"decrypt", "--base64"}, KeyArgs("cbc")), in);
            ASSERT_EQ(back.exit_code, 0) << back.err;
            EXPECT_EQ(back.out, plain);
        }
    }
}

TEST(VdesBase64, PassphraseFileInBase64BothWays) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const std::string plain = Random(500, 4);
    const Result theirs = Openssl("cbc", {"-a", "-A", "-pass", "env:P", "-pbkdf2"}, plain);
    ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
    Options in;
    in.input = theirs.out;
    const Result back = Vdes({"decrypt", "-a", "--pass", "env:P", "--kdf", "pbkdf2", "--cipher", "des"}, in);
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out, plain);
    in.input = plain;
    const Result ours = Vdes({"encrypt", "-a", "--pass", "env:P"}, in);
    ASSERT_EQ(ours.exit_code, 0) << ours.err;
    EXPECT_EQ(ours.out.rfind("U2FsdGVkX1", 0), 0u);  // "Salted__" in base64
    const Result again = Openssl("cbc", {"-d", "-a", "-pass", "env:P", "-pbkdf2"}, ours.out);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out, plain);
}

TEST(VdesBase64, TextThatIsNotBase64IsRefused) {
    const TempDir dir;
    CliTest::WriteFile(dir / "in", "this is not base64!\n");
    const Result r = Vdes(Concat({"decrypt", "-a", "-i", dir / "in", "-o", dir / "out"}, KeyArgs("cbc")));
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_NE(r.err.find("not base64"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "out"));
}

// -a -A: one line without a line break, as openssl enc -a -A writes it.
TEST(VdesBase64, OneLineAsOpensslAA) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    for (const std::size_t length : {0u, 5u, 200u}) {
        SCOPED_TRACE(length);
        const std::string plain = Random(length, static_cast<unsigned>(length) + 46);
        Options in;
        in.input = plain;
        const Result ours = Vdes(Concat({"encrypt", "-a", "-A"}, KeyArgs("cbc")), in);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        EXPECT_EQ(ours.out, Openssl("cbc", {"-a", "-A", "-K", KeyHex, "-iv", IvHex}, plain).out);
        EXPECT_EQ(ours.out.find('\n'), std::string::npos);
        in.input = ours.out;
        const Result back = Vdes(Concat({"decrypt", "-a", "-A"}, KeyArgs("cbc")), in);
        ASSERT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(back.out, plain);
    }
    EXPECT_EQ(Vdes(Concat({"encrypt", "-A"}, KeyArgs("cbc"))).exit_code, 2);  // -A without -a
}

// A '-' (which libcrypto's decoder takes as the end of a PEM body) or any other byte outside the
// alphabet, anywhere in the text: refused, and no output.
TEST(VdesBase64, ByteOutsideTheAlphabetAnywhereIsRefused) {
    const TempDir dir;
    Options in;
    in.input = Random(200, 47);
    const Result made = Vdes(Concat({"encrypt", "-a"}, KeyArgs("cbc")), in);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    for (const std::size_t at : {std::size_t{4}, std::size_t{100}, made.out.size() - 3}) {
        for (const char bad : {'-', '*', '_'}) {
            SCOPED_TRACE(std::to_string(at) + " " + bad);
            std::string text = made.out;
            text[at] = bad;
            CliTest::WriteFile(dir / "in", text);
            const Result r = Vdes(Concat({"decrypt", "-a", "-i", dir / "in", "-o", dir / "out"}, KeyArgs("cbc")));
            EXPECT_EQ(r.exit_code, 4) << r.err;
            EXPECT_NE(r.err.find("not base64"), std::string::npos) << r.err;
            EXPECT_FALSE(Exists(dir / "out"));
        }
    }
}

// Six-bit text with a space or '=' is not six-bit text (the component would read them as '+').
TEST(VdesSixBit, CharacterOutsideTheAlphabetIsRefused) {
    for (const std::string& text : {std::string("Eb 2\n"), std::string("Eb2=\n"), std::string("U2FsdGVk\t\n")}) {
        SCOPED_TRACE(text);
        Options in;
        in.input = text;
        const Result decrypted = Vdes(Concat({"decrypt", "-t"}, KeyArgs("cbc")), in);
        EXPECT_EQ(decrypted.exit_code, 4);
        EXPECT_NE(decrypted.err.find("not six-bit text"), std::string::npos) << decrypted.err;
        const Result decoded = Vdes({"decode"}, in);
        EXPECT_EQ(decoded.exit_code, 4);
        EXPECT_NE(decoded.err.find("not six-bit text"), std::string::npos) << decoded.err;
        EXPECT_EQ(decoded.out, "");
    }
}

// --- The payment MAC (FIPS 113) ----------------------------------------------------------------

TEST(VdesMac, Fips113WithEachPaddingAndWidth) {
    const std::string message = "7654321 Now is the time for ";
    const std::vector<std::string> key{"mac", "--key-hex", "env:K", "--iv-hex", "0000000000000000"};
    // The iso7816 value: libcrypto's CBC over the message with 0x80 and zeros.
    const std::string iso = Cipher("cbc", Pad("iso7816", message), true, TestSupport::BlockFromHex(KeyHex), Des::TBlock{});
    std::string iso_hex = TestSupport::ToHex(FrontEndTest::AsBytes(iso.substr(iso.size() - 8)));
    for (char& c : iso_hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::vector<std::string> args;
        std::string mac;
    };
    const Case cases[] = {
        {{}, "7045EECDCDE48FF2"},
        {{"--padding", "pkcs7"}, "7045EECDCDE48FF2"},
        {{"--padding", "zero"}, "F1D30F6849312CA4"},
        {{"--padding", "zero", "--bits", "32"}, "F1D30F68"},
        {{"--padding", "zero", "--bits", "48"}, "F1D30F684931"},
        {{"--padding", "iso7816"}, iso_hex},
    };
    Options in;
    in.input = message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        const Result r = Vdes(Concat(key, c.args), in);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.mac + "\n");
        std::string lower = c.mac;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Vdes(Concat(Concat(key, c.args), {"--expect", lower}), in).exit_code, 0);
        std::string wrong = c.mac;
        wrong.back() = wrong.back() == '0' ? '1' : '0';
        EXPECT_EQ(Vdes(Concat(Concat(key, c.args), {"--expect", wrong}), in).exit_code, 1);
    }
    // --expect at a width other than the one chosen, a width FIPS 113 does not allow.
    EXPECT_EQ(Vdes(Concat(key, {"--padding", "zero", "--bits", "32", "--expect", "F1D30F6849312CA4"}), in).exit_code, 2);
    EXPECT_EQ(Vdes(Concat(key, {"--bits", "12"}), in).exit_code, 2);
    EXPECT_EQ(Vdes(Concat(key, {"--bits", "72"}), in).exit_code, 2);
}

// Zero padding adds nothing to a message of whole blocks (ISO/IEC 9797-1 method 1) and makes
// an empty one a zero block: the MAC is libcrypto's last CBC block of the message as it is.
TEST(VdesMac, ZeroPaddingOfWholeBlocksAddsNothing) {
    const Des::TBlock key = TestSupport::BlockFromHex(KeyHex);
    for (const std::string& message : {std::string("abcdefgh"), std::string("Now is the time for all "), std::string()}) {
        SCOPED_TRACE(message);
        const std::string cbc = Cipher("cbc", message.empty() ? std::string(8, '\0') : message, true, key, Des::TBlock{});
        std::string expected = TestSupport::ToHex(FrontEndTest::AsBytes(cbc.substr(cbc.size() - 8)));
        for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Options in;
        in.input = message;
        const Result r = Vdes({"mac", "--padding", "zero", "--key-hex", "env:K", "--iv-hex", "0000000000000000"}, in);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, expected + "\n");
    }
}

// The retail MAC (ISO/IEC 9797-1 MAC algorithm 3, ANSI X9.19), computed here with the openssl
// command: the CBC of the padded message under K, its last block deciphered with K' and
// enciphered with K again. And the CBC-MAC under Triple DES: openssl's last CBC block.
TEST(VdesMac, RetailAndTripleDesAgainstOpenssl) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const auto upper = [](std::string hex) {
        for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return hex;
    };
    const auto last_block = [&](const std::string& name, const std::string& key, const std::string& padded) {
        const Result r = Openssl(name, {"-K", key, "-iv", "0000000000000000", "-nopad"}, padded);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out.substr(r.out.size() - 8);
    };
    const std::string zero_iv = "0000000000000000";
    for (const std::string& message : {std::string("Now is the time for all "), Random(21, 52), std::string()}) {
        for (const std::string scheme : {"zero", "iso7816", "pkcs7"}) {
            SCOPED_TRACE(scheme + " " + std::to_string(message.size()));
            const std::string padded = Pad(scheme, message);
            const std::string h = last_block("cbc", Key2Hex.substr(0, 16), padded);
            const Result inner = Openssl("ecb", {"-d", "-K", Key2Hex.substr(16), "-nopad"}, h);
            const Result outer = Openssl("ecb", {"-K", Key2Hex.substr(0, 16), "-nopad"}, inner.out);
            const std::string retail = upper(TestSupport::ToHex(FrontEndTest::AsBytes(outer.out)));
            Options in;
            in.input = message;
            in.env = {{"K", Key2Hex}};
            const std::vector<std::string> args{"mac", "--alg", "retail", "--padding", scheme, "--key-hex", "env:K", "--iv-hex", zero_iv};
            EXPECT_EQ(Vdes(args, in).out, retail + "\n");
            EXPECT_EQ(Vdes(Concat(args, {"--bits", "32"}), in).out, retail.substr(0, 8) + "\n");
            EXPECT_EQ(Vdes(Concat(args, {"--bits", "32", "--expect", retail.substr(0, 8)}), in).exit_code, 0);

            in.env = {{"K", Key3Hex}};
            const std::string ede3 = upper(TestSupport::ToHex(FrontEndTest::AsBytes(last_block("ede3-cbc", Key3Hex, padded))));
            EXPECT_EQ(Vdes({"mac", "--cipher", "des-ede3", "--padding", scheme, "--key-hex", "env:K", "--iv-hex", zero_iv}, in).out,
                      ede3 + "\n");
        }
    }
    // ISO/IEC 9797-1's example under K = 0123456789ABCDEF, K' = FEDCBA9876543210.
    Options in;
    in.input = "Now is the time for all ";
    in.env = {{"K", Key2Hex}};
    EXPECT_EQ(Vdes({"mac", "--alg", "retail", "--padding", "zero", "--key-hex", "env:K", "--iv-hex", zero_iv}, in).out,
              "A1C72E74EA3FA9B6\n");
    EXPECT_EQ(Vdes({"mac", "--alg", "retail", "--cipher", "des-ede3", "--key-hex", "env:K", "--iv-hex", zero_iv}, in).exit_code, 2);
}

// --- Many files --------------------------------------------------------------------------------

TEST(VdesManyFiles, EachFileToItsSuffixAndBack) {
    const TempDir dir;
    const std::string a = Random(10, 1), b = Random(5000, 2);
    CliTest::WriteFile(dir / "a", a);
    CliTest::WriteFile(dir / "b.txt", b);
    // The key from a descriptor, which can be read once only: it is asked once for all the files.
    Options key;
    key.fds = {{3, KeyHex + "\n"}};
    const std::vector<std::string> args{"--key-hex", "fd:3", "--iv-hex", IvHex};
    const Result enc = Vdes(Concat(Concat({"encrypt"}, args), {dir / "a", dir / "b.txt"}), key);
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    // Each file from the IV: the chain does not run on from one file into the next.
    EXPECT_EQ(CliTest::ReadFile(dir / "a.des"), Cipher("cbc", Pad("pkcs7", a), true));
    EXPECT_EQ(CliTest::ReadFile(dir / "b.txt.des"), Cipher("cbc", Pad("pkcs7", b), true));

    const Result enc2 = Vdes(Concat(Concat({"encrypt", "--suffix", ".enc"}, args), {dir / "a"}), key);
    ASSERT_EQ(enc2.exit_code, 0) << enc2.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "a.enc"), CliTest::ReadFile(dir / "a.des"));

    std::remove((dir / "a").c_str());
    std::remove((dir / "b.txt").c_str());
    const Result dec = Vdes(Concat(Concat({"decrypt"}, args), {dir / "a.des", dir / "b.txt.des"}), key);
    ASSERT_EQ(dec.exit_code, 0) << dec.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "a"), a);
    EXPECT_EQ(CliTest::ReadFile(dir / "b.txt"), b);
}

TEST(VdesManyFiles, FailuresAreNamedTheRestGoOnAndTheFirstDecides) {
    const TempDir dir;
    CliTest::WriteFile(dir / "one", "first");
    CliTest::WriteFile(dir / "two", "second");
    CliTest::WriteFile(dir / "two.des", "keep me");
    CliTest::WriteFile(dir / "three", "third");
    const std::vector<std::string> key{"--key-hex", "env:K", "--iv-hex", IvHex};
    const Result r = Vdes(Concat(Concat({"encrypt"}, key), {dir / "one", dir / "absent", dir / "two", dir / "three"}));
    EXPECT_EQ(r.exit_code, 3) << r.err;  // the missing file's
    EXPECT_NE(r.err.find(dir / "absent"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir / "two.des"), std::string::npos) << r.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "two.des"), "keep me");
    EXPECT_TRUE(Exists(dir / "one.des"));
    EXPECT_TRUE(Exists(dir / "three.des"));
    EXPECT_FALSE(Exists(dir / "absent.des"));

    // -f replaces the existing output.
    const Result forced = Vdes(Concat(Concat({"encrypt", "-f"}, key), {dir / "two"}));
    ASSERT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "two.des"), Cipher("cbc", Pad("pkcs7", "second"), true));

    // Decryption refuses a name without the suffix, unless -o names the one output; a bad
    // ciphertext is exit 4 and leaves no file.
    CliTest::WriteFile(dir / "bad.des", "not blocks");
    const Result dec = Vdes(Concat(Concat({"decrypt"}, key), {dir / "one", dir / "bad.des", dir / "three.des"}));
    EXPECT_EQ(dec.exit_code, 2) << dec.err;
    EXPECT_NE(dec.err.find(dir / "one"), std::string::npos) << dec.err;
    EXPECT_FALSE(Exists(dir / "bad"));
    EXPECT_EQ(CliTest::ReadFile(dir / "three"), "third");  // existing, and not overwritten
    // No key ends the run at once, not each file in turn.
    const Result no_key = Vdes({"decrypt", "--key-hex", "env:UNSET", "--iv-hex", IvHex, dir / "one.des", dir / "two.des"});
    EXPECT_EQ(no_key.exit_code, 5);
    EXPECT_EQ(std::count(no_key.err.begin(), no_key.err.end(), '\n'), 1) << no_key.err;
    const Result named = Vdes(Concat(Concat({"decrypt", "-o", dir / "one.plain"}, key), {dir / "one.des"}));
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "one.plain"), "first");
    EXPECT_EQ(Vdes(Concat(Concat({"decrypt", "-o", dir / "x"}, key), {dir / "one.des", dir / "three.des"})).exit_code, 2);
}

}  // namespace
