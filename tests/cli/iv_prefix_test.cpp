// SPDX-License-Identifier: MIT
// vdes --iv-prefix end to end where the interop table's rows do not reach: many files at once
// (each its own IV, through the batch and alone), the IV after a passphrase header or without
// one, and the refusals, which leave no output. The ciphertexts are judged by libcrypto in process.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <set>

#include "tests/cli/openssl_command.h"
#include "tests/cli/process.h"
#include "tests/frontends/oracle.h"
#include "tests/support.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::TempDir;
constexpr auto Random = CliTest::RandomText;

const std::string KeyHex = "0123456789ABCDEF";
const std::string Passphrase = "an old passphrase";
const std::string SaltHex = "5A17C0FFEE123456";

Result Vdes(std::vector<std::string> args, Options options = {}) {
    args.insert(args.begin(), VDES_BINARY);
    options.env.emplace("K", KeyHex);
    options.env.emplace("P", Passphrase);
    return CliTest::Run(args, options);
}

Des::TBlock Block(const std::string& bytes, std::size_t at) {
    Des::TBlock block{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 8, block.begin());
    return block;
}

std::string Pkcs7(const std::string& data) {
    const std::size_t p = 8 - data.size() % 8;
    return data + std::string(p, static_cast<char>(p));
}

// libcrypto's single DES in `mode` (cbc, ofb) under `key` and `iv`.
std::string Libcrypto(Des::TCipherMode mode, const std::string& data, bool encrypt, const Des::TBlock& key,
                      const Des::TBlock& iv) {
    FrontEndTest::OpenSsl openssl(mode, key, iv);
    const FrontEndTest::Bytes in(data.begin(), data.end());
    const FrontEndTest::Bytes out = encrypt ? openssl.Encrypt(in) : openssl.Decrypt(in);
    return {out.begin(), out.end()};
}

Options Input(const std::string& data) {
    Options options;
    options.input = data;
    return options;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// FILE...: each output is its own fresh IV and libcrypto's ciphertext under it, whether the file
// went through the batch (the short ones) or alone (1 MiB and more); each decrypts back.
TEST(VdesIvPrefix, EachOfManyFilesGetsAFreshIvOfItsOwn) {
    const TempDir dir;
    const Des::TBlock key = TestSupport::BlockFromHex(KeyHex);
    const std::vector<std::size_t> lengths = {0, 1, 9, 700, 4096, (1u << 20) + 3};
    for (const auto& [mode_name, mode] : {std::pair{"cbc", Des::CBC}, std::pair{"ofb", Des::OFB}}) {
        SCOPED_TRACE(mode_name);
        std::vector<std::string> args = {"encrypt", "-q", "--key-hex", "env:K", "-m", mode_name, "--iv-prefix"};
        if (mode == Des::OFB) args = {"encrypt", "-q", "--key-hex", "env:K", "-m", mode_name, "--padding", "none", "--iv-prefix"};
        std::vector<std::string> files;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            files.push_back(dir / (std::string(mode_name) + std::to_string(i)));
            CliTest::WriteFile(files.back(), Random(lengths[i], static_cast<unsigned>(i) + 3));
        }
        std::vector<std::string> encrypt = args;
        encrypt.insert(encrypt.end(), files.begin(), files.end());
        const Result enc = Vdes(encrypt);
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        std::set<std::string> ivs;
        std::vector<std::string> outputs;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            const std::string plain = CliTest::ReadFile(file);
            const std::string out = CliTest::ReadFile(file + ".des");
            ASSERT_GE(out.size(), 8u);
            ivs.insert(out.substr(0, 8));
            EXPECT_EQ(out.substr(8), Libcrypto(mode, mode == Des::CBC ? Pkcs7(plain) : plain, true, key, Block(out, 0)));
            outputs.push_back(file + ".des");
            ASSERT_EQ(std::rename(file.c_str(), (file + ".plain").c_str()), 0);
        }
        EXPECT_EQ(ivs.size(), files.size());
        std::vector<std::string> decrypt = args;
        decrypt.front() = "decrypt";
        decrypt.insert(decrypt.end(), outputs.begin(), outputs.end());
        const Result dec = Vdes(decrypt);
        ASSERT_EQ(dec.exit_code, 0) << dec.err;
        for (const std::string& file : files) EXPECT_EQ(CliTest::ReadFile(file), CliTest::ReadFile(file + ".plain")) << file;
    }
}

// The key and IV PBKDF2-HMAC-SHA256 (openssl enc -pbkdf2's) derives, by libcrypto.
std::pair<Des::TBlock, Des::TBlock> Pbkdf2(const std::string& salt, int iterations) {
    std::array<std::uint8_t, 16> derived{};
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(Passphrase.data(), static_cast<int>(Passphrase.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                                EVP_sha256(), 16, derived.data()),
              1);
    Des::TBlock key{}, iv{};
    std::copy_n(derived.begin(), 8, key.begin());
    std::copy_n(derived.begin() + 8, 8, iv.begin());
    return {key, iv};
}

std::string Unbase64(const std::string& text) {
    std::string clean;
    for (const char c : text)
        if (c != '\n') clean += c;
    std::string out(clean.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    EXPECT_GE(n, 0);
    const std::size_t pad = clean.size() >= 2 ? (clean.end()[-1] == '=') + (clean.end()[-2] == '=') : 0;
    out.resize(static_cast<std::size_t>(std::max(n, 0)) - pad);
    return out;
}

// With --pass the header comes first, then the IV, then the ciphertext under the key derived
// from the passphrase and salt (the IV derived with it is not used); with --no-header the salt is
// given and the file is the IV and the ciphertext. Both ways, from a file and a pipe, and in base64.
TEST(VdesIvPrefix, AfterThePassphraseHeaderOrAloneWithoutIt) {
    const TempDir dir;
    const Des::TBlock salt_block = TestSupport::BlockFromHex(SaltHex);
    const std::string salt(salt_block.begin(), salt_block.end());
    for (const int iterations : {10000, 7}) {
        const auto [key, derived_iv] = Pbkdf2(salt, iterations);
        const std::vector<std::string> pass = {"--pass", "env:P", "--kdf", "pbkdf2", "--iter", std::to_string(iterations),
                                               "--iv-prefix"};
        for (const bool header : {true, false}) {
            for (const std::size_t length : {0u, 5u, 24u, 3000u}) {
                SCOPED_TRACE(std::to_string(iterations) + (header ? " header " : " no header ") + std::to_string(length));
                const std::string plain = Random(length, static_cast<unsigned>(length) + 40);
                const std::size_t at = header ? 16 : 0;  // where the IV is
                std::vector<std::string> args = pass;
                args.insert(args.end(), {"--salt-hex", SaltHex});
                if (!header) args.push_back("--no-header");

                Options in;
                in.input = plain;
                std::vector<std::string> enc = {"encrypt"};
                enc.insert(enc.end(), args.begin(), args.end());
                const Result ours = Vdes(enc, in);
                ASSERT_EQ(ours.exit_code, 0) << ours.err;
                ASSERT_EQ(ours.out.size(), at + 8 + Pkcs7(plain).size());
                if (header) {
                    EXPECT_EQ(ours.out.substr(0, 16), "Salted__" + salt);
                }
                EXPECT_NE(Block(ours.out, at), derived_iv);
                EXPECT_EQ(ours.out.substr(at + 8), Libcrypto(Des::CBC, Pkcs7(plain), true, key, Block(ours.out, at)));
                enc.push_back("-a");
                const Result text = Vdes(enc, in);
                ASSERT_EQ(text.exit_code, 0) << text.err;
                const std::string bytes = Unbase64(text.out);
                EXPECT_EQ(bytes.substr(0, at), ours.out.substr(0, at));
                EXPECT_EQ(bytes.substr(at + 8), Libcrypto(Des::CBC, Pkcs7(plain), true, key, Block(bytes, at)));

                // A file made here under an IV of its own: read from a file (the derivation found
                // from the padding when there is a header) and from a pipe.
                const std::string iv = Random(8, static_cast<unsigned>(length) + 41);
                const std::string theirs = (header ? "Salted__" + salt : "") + iv +
                                           Libcrypto(Des::CBC, Pkcs7(plain), true, key, Block(iv, 0));
                CliTest::WriteFile(dir / "theirs", theirs);
                std::vector<std::string> dec = {"decrypt"};
                if (header && iterations == 10000) {
                    dec.insert(dec.end(), {"--pass", "env:P", "--iv-prefix", "--cipher", "des"});
                    const Result found = Vdes(dec, Input(theirs));
                    ASSERT_EQ(found.exit_code, 0) << found.err;
                    EXPECT_EQ(found.out, plain);
                    dec = {"decrypt"};
                }
                dec.insert(dec.end(), args.begin(), args.end());
                const Result piped = Vdes(dec, Input(theirs));
                ASSERT_EQ(piped.exit_code, 0) << piped.err;
                EXPECT_EQ(piped.out, plain);
                dec.insert(dec.end(), {"-i", dir / "theirs"});
                const Result from_file = Vdes(dec);
                ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
                EXPECT_EQ(from_file.out, plain);
            }
        }
    }
}

// What --iv-prefix refuses: the exit status, a word of the message, and no output file.
TEST(VdesIvPrefix, RefusalsLeaveNoOutput) {
    const TempDir dir;
    const std::string block = Random(8, 1);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exit_code;
        const char* says;
    };
    const std::vector<std::string> key = {"--key-hex", "env:K", "--iv-prefix"};
    const auto with = [&](std::vector<std::string> args, std::vector<std::string> more = {}) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<Case> cases = {
        {with({"encrypt", "-m", "ecb"}, key), "abc", 2, "ecb"},
        {with({"decrypt", "-m", "ecb"}, key), block, 2, "ecb"},
        {with({"encrypt", "--iv-hex", "0011223344556677"}, key), "abc", 2, "--iv-hex"},
        {with({"decrypt", "--iv", "abc"}, key), block + block, 2, "--iv"},
        {{"encrypt", "--pass", "env:P", "--iv-hex", "0011223344556677", "--iv-prefix"}, "abc", 2, "--iv-hex"},
        {with({"mac"}, key), "abc", 2, "--iv-prefix"},
        // Shorter than the IV, in a stream mode and under a padding; the IV alone under a padding;
        // after the IV, a length no ciphertext of the mode has.
        {with({"decrypt", "-m", "cfb8", "--padding", "none"}, key), "", 4, "IV"},
        {with({"decrypt", "-m", "ofb", "--padding", "none"}, key), block.substr(0, 7), 4, "IV"},
        {with({"decrypt"}, key), block.substr(0, 5), 4, "IV"},
        {with({"decrypt"}, key), block, 4, "8-byte IV"},
        {with({"decrypt"}, key), block + block.substr(0, 3), 4, "8-byte IV"},
        {{"decrypt", "--pass", "env:P", "--kdf", "pbkdf2", "--cipher", "des", "--iv-prefix"}, "Salted__" + block + "abc", 4, "IV"},
    };
    for (const Case& c : cases) {
        for (const bool from_file : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(c.args) + (from_file ? " from a file" : " from a pipe"));
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"-q", "-o", dir / "out"});
            Options options;
            if (from_file) {
                CliTest::WriteFile(dir / "in", c.input);
                args.insert(args.end(), {"-i", dir / "in"});
            } else {
                options.input = c.input;
            }
            if (c.args.front() == "mac") args = c.args;  // mac has no -o, nor this option
            const Result r = Vdes(args, options);
            EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_FALSE(Exists(dir / "out"));
        }
    }
}

}  // namespace
