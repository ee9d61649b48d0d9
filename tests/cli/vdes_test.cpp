// SPDX-License-Identifier: MIT
// End-to-end tests of vdes: the built binary, run as a user runs it, against the component itself
// and the openssl command.
#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <openssl/des.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "des/des.h"
#include "tests/cli/openssl_command.h"
#include "tests/cli/process.h"
#include "tests/frontends/oracle.h"
#include "tests/support.h"
#include "tools/vdes/files/progress_bar.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::TempDir;

const std::string KeyText = "Zebra-Key-31337";         // 15 bytes: the component folds them onto 8
const std::string KeyHex = "13579BDF02468ACE";
const std::string IvText = "init vec";
const std::string IvHex = "1234567890ABCDEF";

Result Vdes(std::vector<std::string> args, Options options = {}) {
    args.insert(args.begin(), VDES_BINARY);
    return CliTest::Run(args, options);
}

constexpr auto Random = CliTest::RandomText;

Des::TCipherMode ModeOf(const std::string& name) {
    return name == "cbc" ? Des::CBC : name == "ecb" ? Des::ECB : name == "cfb" ? Des::CFB : Des::OFB;
}

// The component's own string encryption: what vdes must write.
std::string ComponentEncrypt(const std::string& mode, bool hex_key, const std::string& plain, Des::TStringMode form) {
    Des::TDES des(nullptr);
    if (hex_key) {
        des.InitialiseByte(TestSupport::FromHex(KeyHex), 8);
        des.LoadIVByte(TestSupport::FromHex(IvHex), 8);
    } else {
        des.InitialiseString(KeyText);
        des.LoadIVString(IvText);
    }
    des.SetCipherMode(ModeOf(mode));
    des.SetStringMode(form);
    std::string cipher;
    EXPECT_EQ(des.EncryptString(plain, cipher), Des::OK);
    return cipher;
}

std::string ComponentMac(const std::string& plain) {
    Des::TDES des(nullptr);
    des.InitialiseString(KeyText);
    des.LoadIVByte(TestSupport::FromHex(IvHex), 8);
    des.SetStringMode(Des::smNormal);
    std::string cipher, mac;
    des.EncryptString(plain, cipher);
    des.CBCMACString(mac);
    return mac;
}

Options WithKey() {
    Options options;
    options.env = {{"VDES_TEST_KEY", KeyText}, {"VDES_TEST_HEX", KeyHex}};
    return options;
}

Options WithFd(int fd, const std::string& text) {
    Options options;
    options.fds = {{fd, text}};
    return options;
}

std::vector<std::string> KeyArgs(bool hex_key) {
    if (hex_key) return {"--key-hex", "env:VDES_TEST_HEX", "--iv-hex", IvHex};
    return {"--key", "env:VDES_TEST_KEY", "--iv", IvText};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- Round trips: modes x key forms x raw/text x files/standard streams -----------------------

struct RoundTripCase {
    std::string mode;
    bool hex_key;
    bool text;
    bool streams;  // standard input and output instead of -i / -o
};

std::string Name(const testing::TestParamInfo<RoundTripCase>& info) {
    const auto& c = info.param;
    return c.mode + (c.hex_key ? "_KeyHex" : "_Key") + (c.text ? "_Text" : "_Raw") + (c.streams ? "_Streams" : "_Files");
}

// Failure reports name the case, not a dump of its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << Name(testing::TestParamInfo<RoundTripCase>(c, 0)); }

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, EqualsTheComponentAndDecryptsBack) {
    const auto& c = GetParam();
    const TempDir dir;
    // Sizes on both sides of the component's 4096-byte chunks, and the empty input.
    for (const std::size_t size : {0u, 7u, 8u, 4095u, 4096u, 4097u, 12289u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string plain = Random(size, static_cast<unsigned>(size));
        const std::string expected = c.text ? ComponentEncrypt(c.mode, c.hex_key, plain, Des::smEncode) + "\n"
                                            : ComponentEncrypt(c.mode, c.hex_key, plain, Des::smNormal);
        std::vector<std::string> common = Concat({"-m", c.mode}, KeyArgs(c.hex_key));
        if (c.text) common.push_back("--text");

        std::string cipher, back;
        if (c.streams) {
            Options options = WithKey();
            options.input = plain;
            const Result encrypted = Vdes(Concat({"encrypt"}, common), options);
            ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
            cipher = encrypted.out;
            options.input = cipher;
            const Result decrypted = Vdes(Concat({"decrypt"}, common), options);
            ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
            back = decrypted.out;
        } else {
            CliTest::WriteFile(dir / "plain", plain);
            const Result encrypted = Vdes(Concat({"encrypt", "-i", dir / "plain", "-o", dir / "cipher"}, common), WithKey());
            ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
            EXPECT_EQ(encrypted.out, "");
            cipher = CliTest::ReadFile(dir / "cipher");
            const Result decrypted = Vdes(Concat({"decrypt", "-i", dir / "cipher", "-o", dir / "back"}, common), WithKey());
            ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
            back = CliTest::ReadFile(dir / "back");
        }
        EXPECT_EQ(cipher, expected);
        if (c.hex_key && !c.text) {  // and, independently, OpenSSL's bytes for the same key and IV
            FrontEndTest::OpenSsl ref(ModeOf(c.mode), TestSupport::BlockFromHex(KeyHex), TestSupport::BlockFromHex(IvHex));
            EXPECT_EQ(FrontEndTest::AsBytes(cipher), ref.Encrypt(FrontEndTest::Pkcs7Pad(FrontEndTest::AsBytes(plain))));
        }
        EXPECT_EQ(back, plain);
    }
}

std::vector<RoundTripCase> AllRoundTrips() {
    std::vector<RoundTripCase> cases;
    for (const char* mode : {"cbc", "ecb", "cfb", "ofb"})
        for (const bool hex_key : {false, true})
            for (const bool text : {false, true})
                for (const bool streams : {false, true}) cases.push_back({mode, hex_key, text, streams});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Vdes, RoundTrip, testing::ValuesIn(AllRoundTrips()), Name);

TEST(VdesFiles, InPlaceEncryptAndDecryptLoseNothing) {
    const TempDir dir;
    const std::string plain = Random(10000, 7);
    CliTest::WriteFile(dir / "data", plain);
    for (const char* command : {"encrypt", "decrypt"}) {
        const Result r = Vdes(Concat({command, "-i", dir / "data", "-o", dir / "data"}, KeyArgs(false)), WithKey());
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(CliTest::ReadFile(dir / "data"), plain);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data"});
}

TEST(VdesFiles, ReplacedFileKeepsItsPermissions) {
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "abc");
    CliTest::WriteFile(dir / "cipher", "old");
    chmod((dir / "cipher").c_str(), 0640);
    const Result r = Vdes(Concat({"encrypt", "-i", dir / "plain", "-o", dir / "cipher"}, KeyArgs(false)), WithKey());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(stat((dir / "cipher").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(VdesFiles, DeviceOutputIsWrittenNotReplaced) {
    const Result r = Vdes(Concat({"encrypt", "-o", "/dev/null"}, KeyArgs(false)), [] {
        Options o = WithKey();
        o.input = "some data";
        return o;
    }());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// --- The openssl command as an independent oracle -----------------------------------------------

using CliTest::OpensslHasDes;

std::string Openssl(const std::string& mode, const std::string& input, bool nopad) {
    std::vector<std::string> args{"-K", KeyHex};
    if (mode != "ecb") args.insert(args.end(), {"-iv", IvHex});
    if (nopad) args.push_back("-nopad");
    const Result r = CliTest::OpensslEnc(mode, args, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST(VdesOpenssl, RawOutputEqualsOpensslEnc) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    for (const char* mode : {"cbc", "ecb", "cfb", "ofb"}) {
        for (const std::size_t size : {0u, 5u, 8u, 4096u, 5000u}) {
            SCOPED_TRACE(std::string(mode) + " size " + std::to_string(size));
            const std::string plain = Random(size, static_cast<unsigned>(size) + 99);
            Options options = WithKey();
            options.input = plain;
            const Result ours = Vdes(Concat({"encrypt", "-m", mode}, KeyArgs(true)), options);
            ASSERT_EQ(ours.exit_code, 0) << ours.err;
            const std::string padded = plain + std::string(8 - size % 8, static_cast<char>(8 - size % 8));
            if (std::string(mode) == "cbc" || std::string(mode) == "ecb") {
                // Both pad with p bytes of value p.
                EXPECT_EQ(ours.out, Openssl(mode, plain, false));
            } else {
                // openssl does not pad in CFB and OFB: its output is our first n bytes.
                EXPECT_EQ(ours.out.substr(0, size), Openssl(mode, plain, false));
            }
            EXPECT_EQ(ours.out, Openssl(mode, padded, true));
        }
    }
}

// --- mac and kcv -------------------------------------------------------------------------------

TEST(VdesMac, EqualsTheComponentsCbcMacAndChecksExpect) {
    for (const std::size_t size : {0u, 3u, 8u, 4096u, 9000u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string plain = Random(size, static_cast<unsigned>(size) + 5);
        const std::string mac = ComponentMac(plain);
        Options options = WithKey();
        options.input = plain;
        const std::vector<std::string> args{"mac", "--key", "env:VDES_TEST_KEY", "--iv-hex", IvHex};
        const Result printed = Vdes(args, options);
        ASSERT_EQ(printed.exit_code, 0) << printed.err;
        EXPECT_EQ(printed.out, mac + "\n");

        std::string lower = mac;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const Result same = Vdes(Concat(args, {"--expect", lower}), options);
        EXPECT_EQ(same.exit_code, 0) << same.err;
        EXPECT_EQ(same.out + same.err, "");

        std::string wrong = mac;
        wrong[15] = wrong[15] == '0' ? '1' : '0';
        const Result differs = Vdes(Concat(args, {"--expect", wrong}), options);
        EXPECT_EQ(differs.exit_code, 1);
        EXPECT_EQ(differs.err, "vdes: MAC mismatch\n");
        const Result quiet = Vdes(Concat(args, {"--expect", wrong, "-q"}), options);
        EXPECT_EQ(quiet.exit_code, 1);
        EXPECT_EQ(quiet.err, "");
    }
}

// mac FILE...: a line per file as sha256sum prints it, each MAC that of libcrypto's DES CBC over
// the PKCS#7-padded file (its last block); enough files for a full batch, one long enough to be
// streamed alone, names that sha256sum escapes, a file that cannot be read and a link refused
// without -f.
TEST(VdesMac, FilesGiveALineEachAsSha256sumPrints) {
    const auto mac_of = [](const std::string& data) {
        std::string padded = data;
        padded.append(8 - data.size() % 8, static_cast<char>(8 - data.size() % 8));
        DES_cblock key, iv, last{};
        const auto k = TestSupport::FromHex(KeyHex), v = TestSupport::FromHex(IvHex);
        std::copy(k.begin(), k.end(), key);
        std::copy(v.begin(), v.end(), iv);
        DES_key_schedule schedule;
        DES_set_key_unchecked(&key, &schedule);
        std::vector<unsigned char> out(padded.size());
        DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(padded.data()), out.data(), static_cast<long>(padded.size()),
                         &schedule, &iv, DES_ENCRYPT);
        std::copy(out.end() - 8, out.end(), last);
        std::string hex = TestSupport::ToHex(std::span<const std::uint8_t>(last, 8));
        for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return hex;
    };
    const TempDir dir;
    std::vector<std::string> args{"mac", "--key-hex", "env:VDES_TEST_HEX", "--iv-hex", IvHex};
    std::string expected;
    const std::size_t sizes[] = {0, 3, 8, 4096, 9000, 64, 1};
    for (std::size_t i = 0; i < 300; ++i) {
        std::string base("f");
        base += std::to_string(i);
        if (i == 7) base += " with space";
        const std::string name = dir / base;
        const std::string data = Random(sizes[i % std::size(sizes)], static_cast<unsigned>(i) + 3);
        CliTest::WriteFile(name, data);
        args.push_back(name);
        expected += mac_of(data) + "  " + name + "\n";
        if (i == 150) {
            const std::string big = dir / "long", big_data = Random((1u << 20) + 5, 99);
            CliTest::WriteFile(big, big_data);
            args.push_back(big);
            expected += mac_of(big_data) + "  " + big + "\n";
        }
    }
    // Names escaped as coreutils' sha256sum (9.1) escapes them, its line then marked by a backslash.
    const std::pair<std::string, std::string> kOddNames[] = {
        {"back\\slash", "back\\\\slash"}, {"line\nbreak", "line\\nbreak"}, {"carriage\rreturn", "carriage\\rreturn"}};
    for (const auto& [odd, escaped] : kOddNames) {
        CliTest::WriteFile(dir / odd, "abc");
        args.push_back(dir / odd);
        expected += '\\';
        expected += mac_of("abc");
        expected += "  ";
        expected += dir / escaped;
        expected += '\n';
    }

    const Result all = Vdes(args, WithKey());
    ASSERT_EQ(all.exit_code, 0) << all.err;
    EXPECT_EQ(all.out, expected);
    EXPECT_EQ(all.err, "");

    // A file that cannot be read and a symbolic link: reported, the others printed.
    const std::string link = dir / "link";
    ASSERT_EQ(symlink((dir / "f1").c_str(), link.c_str()), 0);
    const Result some = Vdes({"mac", "--key-hex", "env:VDES_TEST_HEX", "--iv-hex", IvHex, dir / "f1", dir / "missing", link,
                              dir / "f2"},
                             WithKey());
    EXPECT_EQ(some.exit_code, 3);
    EXPECT_EQ(some.out, mac_of(Random(3, 4)) + "  " + dir / "f1" + "\n" + mac_of(Random(8, 5)) + "  " + dir / "f2" + "\n");
    EXPECT_NE(some.err.find(dir / "missing"), std::string::npos) << some.err;
    EXPECT_NE(some.err.find(link), std::string::npos) << some.err;
    const Result forced = Vdes({"mac", "-f", "--key-hex", "env:VDES_TEST_HEX", "--iv-hex", IvHex, link}, WithKey());
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(forced.out, mac_of(Random(3, 4)) + "  " + link + "\n");

    const Result expect = Vdes({"mac", "--key-hex", "env:VDES_TEST_HEX", "--iv-hex", IvHex, "--expect",
                                "0000000000000000", dir / "f1"},
                               WithKey());
    EXPECT_EQ(expect.exit_code, 2) << expect.err;
}

// encrypt FILE... in a serial mode goes through the batch: each FILE.des is libcrypto's DES of the
// file alone (CBC with PKCS#7, OFB without padding), for enough files of mixed lengths to fill a
// batch and one long enough to go the single-file way; a kept output is refused as before.
TEST(VdesEncryptFiles, SerialModesThroughTheBatchAsEachFileAlone) {
    DES_cblock key;
    const auto k = TestSupport::FromHex(KeyHex), v = TestSupport::FromHex(IvHex);
    std::copy(k.begin(), k.end(), key);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    const auto by_libcrypto = [&](const std::string& mode, const std::string& data) {
        DES_cblock iv;
        std::copy(v.begin(), v.end(), iv);
        std::string in = data;
        if (mode == "cbc") in.append(8 - data.size() % 8, static_cast<char>(8 - data.size() % 8));
        std::string out(in.size(), '\0');
        auto* from = reinterpret_cast<const unsigned char*>(in.data());
        auto* to = reinterpret_cast<unsigned char*>(out.data());
        int num = 0;
        if (mode == "cbc") DES_ncbc_encrypt(from, to, static_cast<long>(in.size()), &schedule, &iv, DES_ENCRYPT);
        else DES_ofb64_encrypt(from, to, static_cast<long>(in.size()), &schedule, &iv, &num);
        return out;
    };
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 4097, 64, 300};
    for (const std::string mode : {"cbc", "ofb"}) {
        SCOPED_TRACE(mode);
        const TempDir dir;
        std::vector<std::string> args{"encrypt", "-m", mode, "--key-hex", "env:VDES_TEST_HEX", "--iv-hex", IvHex};
        if (mode == "ofb") args.insert(args.end(), {"--padding", "none"});
        std::vector<std::pair<std::string, std::string>> files;
        for (std::size_t i = 0; i < 260; ++i) {
            std::string name("f");
            name += std::to_string(i);
            files.emplace_back(dir / name, Random(sizes[i % std::size(sizes)], static_cast<unsigned>(i) + 17));
            if (i == 100) files.emplace_back(dir / "long", Random((1u << 20) + 3, 5));
        }
        for (const auto& [name, data] : files) {
            CliTest::WriteFile(name, data);
            args.push_back(name);
        }
        CliTest::WriteFile(dir / "f3.des", "kept");  // refused: it exists
        const Result r = Vdes(args, WithKey());
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find(dir / "f3.des"), std::string::npos) << r.err;
        for (const auto& [name, data] : files) {
            if (name == dir / "f3") {
                EXPECT_EQ(CliTest::ReadFile(name + ".des"), "kept");
                continue;
            }
            ASSERT_EQ(CliTest::ReadFile(name + ".des"), by_libcrypto(mode, data)) << name;
        }
    }
}

// encrypt FILE... under a passphrase goes through the batch too, a key per file: each FILE.des is
// openssl's passphrase file of the file alone, under a salt of its own (fresh unless --salt-hex),
// and openssl enc -d reads it; with --salt-hex each is byte for byte what openssl enc -S writes
// after the header. Enough files of mixed lengths to fill a batch, one long enough to go the
// single-file way, and a kept output refused as before.
TEST(VdesEncryptFiles, UnderAPassphraseEachFileIsOpensslsPassphraseFile) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const std::string salt = "0123456789ABCDEF";
    struct Case {
        std::string mode;                   // vdes -m
        std::vector<std::string> vdes;      // the derivation and cipher
        std::string openssl_mode;           // openssl enc -des-...
        std::vector<std::string> openssl;   // the same derivation
        bool given_salt = false;            // --salt-hex
        bool iv_prefix = false;             // --iv-prefix: a fresh IV after the header
    };
    const Case cases[] = {
        {"cbc", {}, "cbc", {"-pbkdf2"}},
        {"ofb", {"--kdf", "md5"}, "ofb", {"-md", "md5"}},
        {"cfb", {"--cipher", "des-ede3", "--kdf", "pbkdf2", "--iter", "50"}, "ede3-cfb", {"-pbkdf2", "-iter", "50"}, true},
        {"cbc", {"--kdf", "evp", "--md", "sha1", "--iv-prefix"}, "cbc", {"-md", "sha1"}, false, true},
    };
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 4097, 64, 300};
    const std::map<std::string, std::string> env{{"P", "batch of files"}};
    const auto hex = [](const std::string& bytes) {
        return TestSupport::ToHex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.openssl_mode + (c.iv_prefix ? " --iv-prefix" : ""));
        const TempDir dir;
        std::vector<std::string> args = Concat({"encrypt", "-m", c.mode, "--pass", "env:P"}, c.vdes);
        if (c.given_salt) args.insert(args.end(), {"--salt-hex", salt});
        std::vector<std::pair<std::string, std::string>> files;
        for (std::size_t i = 0; i < 40; ++i) {
            std::string name("f");
            name += std::to_string(i);
            files.emplace_back(dir / name, Random(sizes[i % std::size(sizes)], static_cast<unsigned>(i) + 3));
            if (i == 20) files.emplace_back(dir / "long", Random((1u << 20) + 3, 9));
        }
        for (const auto& [name, data] : files) {
            CliTest::WriteFile(name, data);
            args.push_back(name);
        }
        CliTest::WriteFile(dir / "f3.des", "kept");
        Options options;
        options.env = env;
        const Result r = Vdes(args, options);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find(dir / "f3.des"), std::string::npos) << r.err;
        std::set<std::string> salts;
        for (const auto& [name, data] : files) {
            const std::string out = CliTest::ReadFile(name + ".des");
            if (name == dir / "f3") {
                EXPECT_EQ(out, "kept");
                continue;
            }
            ASSERT_GE(out.size(), 16u) << name;
            ASSERT_EQ(out.substr(0, 8), "Salted__") << name;
            const std::string file_salt = hex(out.substr(8, 8));
            salts.insert(file_salt);
            std::vector<std::string> read = Concat({"-d", "-pass", "env:P", "-S", file_salt}, c.openssl);
            std::size_t body = 16;
            if (c.iv_prefix) {
                read.insert(read.end(), {"-iv", hex(out.substr(16, 8))});
                body = 24;
            }
            const Result back = CliTest::OpensslEnc(c.openssl_mode, read, out.substr(body), env);
            ASSERT_EQ(back.exit_code, 0) << name << ": " << back.err;
            EXPECT_TRUE(back.out == data) << name;
            if (c.given_salt) {
                const Result theirs =
                    CliTest::OpensslEnc(c.openssl_mode, Concat({"-pass", "env:P", "-S", salt}, c.openssl), data, env);
                ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
                EXPECT_TRUE(out.substr(16) == theirs.out) << name;
            }
        }
        // A fresh salt for each file.
        EXPECT_EQ(salts.size(), c.given_salt ? 1 : files.size() - 1);
    }
}

TEST(VdesKcv, IsTheFirstThreeBytesOfTheZeroBlockEncryption) {
    // libcrypto as the oracle; parity bits are ignored by both.
    DES_cblock key, zero{}, out;
    const auto bytes = TestSupport::FromHex(KeyHex);
    std::copy(bytes.begin(), bytes.end(), key);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    DES_ecb_encrypt(&zero, &out, &schedule, DES_ENCRYPT);
    std::string expected = TestSupport::ToHex(std::span<const std::uint8_t>(out, 3));
    for (char& ch : expected) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    const Result r = Vdes({"kcv", "--key-hex", "env:VDES_TEST_HEX"}, WithKey());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, expected + "\n");
}

// --- encode, decode, version -------------------------------------------------------------------

TEST(VdesText, EncodeIsTheComponentsTextAndDecodeSkipsLineBreaks) {
    const Des::TDES codec(nullptr);
    for (const std::size_t size : {0u, 1u, 2u, 3u, 100000u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string bytes = Random(size, static_cast<unsigned>(size) + 11);
        Options options;
        options.input = bytes;
        const Result encoded = Vdes({"encode"}, options);
        ASSERT_EQ(encoded.exit_code, 0) << encoded.err;
        EXPECT_EQ(encoded.out, codec.EncodeString(bytes) + "\n");

        std::string wrapped;
        for (std::size_t i = 0; i < encoded.out.size(); i += 61) wrapped += encoded.out.substr(i, 61) + "\r\n";
        options.input = wrapped;
        const Result decoded = Vdes({"decode"}, options);
        ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
        EXPECT_EQ(decoded.out, bytes);
    }
}

TEST(VdesVersion, NamesTheComponentVersion) {
    const Result r = Vdes({"version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("component 1.10"), std::string::npos) << r.out;
}

// --- Every failure: its exit code, one line naming the problem, nothing written ----------------

struct ErrorCase {
    std::string name;
    std::vector<std::string> args;  // "@" stands for the test folder
    int exit_code;
    std::string message;            // part of the one line on stderr
    std::map<std::string, std::string> env{};
    std::string input{};
};

std::vector<ErrorCase> ErrorCases() {
    const std::vector<std::string> key{"--key", "env:VDES_TEST_KEY"};
    const std::vector<std::string> iv{"--iv", "x"};
    const std::vector<std::string> out{"-o", "@/target"};
    const auto with = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    return {
        {"KeyHexNotHex", with({{"encrypt", "--key-hex", "env:BAD", "-i", "@/plain"}, iv, out}), 2, "not 16, 32 or 48 hex digits",
         {{"BAD", "0123456789abcdeZ"}}},
        {"KeyHexTooShort", with({{"encrypt", "--key-hex", "env:BAD", "-i", "@/plain"}, iv, out}), 2, "not 16, 32 or 48 hex digits",
         {{"BAD", "0123456789abcde"}}},
        {"IvHexNotHex", with({{"encrypt", "--iv-hex", "12", "-i", "@/plain"}, key, out}), 2, "--iv-hex"},
        {"MissingIv", with({{"encrypt", "-i", "@/plain"}, key, out}), 2, "needs an IV"},
        {"MissingIvInOfb", with({{"decrypt", "-m", "ofb", "-i", "@/plain"}, key, out}), 2, "needs an IV"},
        {"UnknownMode", with({{"encrypt", "-m", "des3", "-i", "@/plain"}, key, iv, out}), 2, "unknown mode 'des3'"},
        {"UnknownPadding", with({{"encrypt", "--padding", "pkcs5", "-i", "@/plain"}, key, iv, out}), 2,
         "unknown padding 'pkcs5'"},
        {"UnknownOption", with({{"encrypt", "--nopad", "-i", "@/plain"}, key, iv, out}), 2, "--nopad"},
        {"KeyAndKeyHex", with({{"encrypt", "--key-hex", "env:VDES_TEST_HEX", "-i", "@/plain"}, key, iv, out}), 2, "excludes"},
        {"LiteralKey", with({{"encrypt", "--key", "hunter2", "-i", "@/plain"}, iv, out}), 2, "never the key itself"},
        {"LiteralKeyHex", with({{"encrypt", "--key-hex", "0123456789abcdef", "-i", "@/plain"}, iv, out}), 2,
         "never the key itself"},
        {"MissingInput", with({{"encrypt", "-i", "@/absent"}, key, iv, out}), 3, "absent: No such file or directory"},
        {"InputIsFolder", with({{"encrypt", "-i", "@"}, key, iv, out}), 3, "Is a directory"},
        {"OutputInMissingFolder", with({{"encrypt", "-i", "@/plain", "-o", "@/missing/out"}, key, iv}), 3,
         "missing/out: No such file or directory"},
        {"OutputDeviceFull", with({{"encrypt", "-i", "@/plain", "-o", "/dev/full"}, key, iv}), 3,
         "cannot write /dev/full: No space left on device"},
        {"CiphertextNotWholeBlocks", with({{"decrypt", "-i", "@/plain"}, key, iv, out}), 4, "plain: not a ciphertext"},
        {"CiphertextEmpty", with({{"decrypt"}, key, iv, out}), 4, "standard input: not a ciphertext"},
        {"TextCiphertextTooShort", with({{"decrypt", "--text"}, key, iv, out}), 4, "not a ciphertext", {}, "MK7X\n"},
        {"NoKeySourceNoTerminal", with({{"encrypt", "-i", "@/plain"}, iv, out}), 5, "no terminal"},
        {"KeyVariableUnset", with({{"encrypt", "--key", "env:VDES_UNSET", "-i", "@/plain"}, iv, out}), 5,
         "VDES_UNSET is not set"},
        {"KeyEmpty", with({{"encrypt", "--key", "env:EMPTY", "-i", "@/plain"}, iv, out}), 5, "empty", {{"EMPTY", ""}}},
        {"KeyHexEmpty", with({{"encrypt", "--key-hex", "env:EMPTY", "-i", "@/plain"}, iv, out}), 5, "empty", {{"EMPTY", ""}}},
        {"KeyHexOnlyBlanks", with({{"encrypt", "--key-hex", "env:BLANK", "-i", "@/plain"}, iv, out}), 5, "empty",
         {{"BLANK", " \t "}}},
        {"KeyFileMissing", with({{"encrypt", "--key", "file:@/nokey", "-i", "@/plain"}, iv, out}), 5, "nokey"},
        {"KeyFdClosed", with({{"encrypt", "--key", "fd:9", "-i", "@/plain"}, iv, out}), 5, "fd:9"},
        // The number the input file would get, were the source not checked before it is opened.
        {"KeyFdNotPassedIn", with({{"encrypt", "--key", "fd:3", "-i", "@/plain"}, iv, out}), 5, "fd:3"},
        {"KeyTooLong", with({{"encrypt", "--key", "env:LONG", "-i", "@/plain"}, iv, out}), 5, "longer than 4096",
         {{"LONG", std::string(4097, 'k')}}},
        {"MacOutsideCbc", with({{"mac", "-m", "ecb", "-i", "@/plain"}, key}), 2, "cbc only"},
        {"MacExpectNotHex", with({{"mac", "--expect", "xyz", "-i", "@/plain"}, key, iv}), 2, "--expect"},
    };
}

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class Failures : public testing::TestWithParam<ErrorCase> {};

TEST_P(Failures, ExitCodeOneLineAndTargetUntouched) {
    const ErrorCase& c = GetParam();
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "thirteen byte");
    CliTest::WriteFile(dir / "target", "keep me");
    std::vector<std::string> args;
    for (std::string arg : c.args) {
        if (const auto at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, dir.Path());
        args.push_back(arg);
    }
    Options options = WithKey();
    options.unset_env = {"VDES_UNSET"};
    for (const auto& [name, value] : c.env) options.env[name] = value;
    options.input = c.input;
    const Result r = Vdes(args, options);

    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("vdes: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos);
    EXPECT_EQ(r.err.find("0123456789abcde"), std::string::npos) << "a rejected key was repeated";
    EXPECT_EQ(CliTest::ReadFile(dir / "target"), "keep me");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "target"})) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Vdes, Failures, testing::ValuesIn(ErrorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

TEST(VdesFailures, BadCiphertextInPlaceKeepsTheFile) {
    const TempDir dir;
    CliTest::WriteFile(dir / "data", "thirteen byte");
    const Result r = Vdes(Concat({"decrypt", "-i", dir / "data", "-o", dir / "data"}, KeyArgs(false)), WithKey());
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(CliTest::ReadFile(dir / "data"), "thirteen byte");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data"});
}

// --- Keys: every source, and the key never shows -------------------------------------------------

void ExpectNoKey(const Result& r, const std::string& key) {
    for (const std::string& text : {r.out, r.err}) {
        EXPECT_EQ(text.find(key), std::string::npos) << "the key reached the output: " << text;
    }
}

TEST(VdesKeys, EverySourceGivesTheSameKeyAndNoneShowsIt) {
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "attack at dawn");
    CliTest::WriteSecretFile(dir / "keyfile", KeyText + "\nsecond line is not part of the key\n");
    CliTest::WriteSecretFile(dir / "hexfile", KeyHex + "\r\n");
    const std::string text_cipher = ComponentEncrypt("cbc", false, "attack at dawn", Des::smNormal);
    const std::string hex_cipher = ComponentEncrypt("cbc", true, "attack at dawn", Des::smNormal);

    struct Source {
        std::vector<std::string> args;
        bool hex;
        Options options;
    };
    std::vector<Source> sources{
        {{"--key", "env:VDES_TEST_KEY"}, false, WithKey()},
        {{"--key", "file:" + (dir / "keyfile")}, false, {}},
        {{"--key", "fd:3"}, false, WithFd(3, KeyText + "\n")},
        {{"--key-hex", "env:VDES_TEST_HEX"}, true, WithKey()},
        {{"--key-hex", "file:" + (dir / "hexfile")}, true, {}},
        {{"--key-hex", "fd:4"}, true, WithFd(4, KeyHex)},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.args[0] + " " + source.args[1]);
        const std::vector<std::string> iv = source.hex ? std::vector<std::string>{"--iv-hex", IvHex}
                                                       : std::vector<std::string>{"--iv", IvText};
        const std::string secret = source.hex ? KeyHex : KeyText;

        const Result encrypted = Vdes(Concat(Concat({"encrypt", "-i", dir / "plain"}, source.args), iv), source.options);
        EXPECT_EQ(encrypted.exit_code, 0) << encrypted.err;
        EXPECT_EQ(encrypted.out, source.hex ? hex_cipher : text_cipher);
        ExpectNoKey(encrypted, secret);
        // Error paths too: a refused ciphertext, a missing file, a MAC, a key check value, each
        // ending as it should (not a usage error that never reached the key).
        struct Run {
            std::vector<std::string> args;
            int exit_code;
        };
        for (const Run& run : {Run{{"decrypt", "-i", dir / "plain"}, 4}, Run{{"encrypt", "-i", dir / "absent"}, 3},
                               Run{{"mac", "-i", dir / "plain"}, 0}, Run{{"kcv"}, 0}}) {
            std::vector<std::string> args = Concat(run.args, source.args);
            if (run.args[0] != "kcv") args = Concat(args, iv);
            const Result r = Vdes(args, source.options);
            EXPECT_EQ(r.exit_code, run.exit_code) << run.args[0] << ": " << r.err;
            ExpectNoKey(r, secret);
        }
    }
}

// The longest key text, 4096 bytes, is accepted whatever ends its line: the same ciphertext from
// a file with CR LF, a file with LF and the environment; one byte more is refused.
TEST(VdesKeys, TheLongestKeyFitsWithEitherLineEnd) {
    const TempDir dir;
    const std::string longest(4096, 'k');
    CliTest::WriteFile(dir / "plain", "attack at dawn");
    CliTest::WriteSecretFile(dir / "crlf", longest + "\r\n");
    CliTest::WriteSecretFile(dir / "lf", longest + "\n");
    CliTest::WriteSecretFile(dir / "over", longest + "k\r\n");
    Options options;
    options.env["LONGEST"] = longest;
    const auto encrypt = [&](const std::string& source) {
        return Vdes({"encrypt", "--key", source, "--iv", IvText, "-i", dir / "plain"}, options);
    };
    const Result from_env = encrypt("env:LONGEST");
    ASSERT_EQ(from_env.exit_code, 0) << from_env.err;
    Des::TDES des(nullptr);
    des.InitialiseString(longest);
    des.LoadIVString(IvText);
    des.SetStringMode(Des::smNormal);
    std::string expected;
    ASSERT_EQ(des.EncryptString("attack at dawn", expected), Des::OK);
    EXPECT_EQ(from_env.out, expected);
    for (const char* file : {"crlf", "lf"}) {
        const Result r = encrypt("file:" + (dir / file));
        EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
        EXPECT_EQ(r.out, expected) << file;
    }
    EXPECT_EQ(encrypt("file:" + (dir / "over")).exit_code, 5);
}

// The prompt runs on a pseudo-terminal that the child takes as its controlling terminal.
TEST(VdesKeys, PromptReadsTheTerminalWithoutEcho) {
    std::unique_ptr<CliTest::Pty> pty;
    try {
        pty = std::make_unique<CliTest::Pty>();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no pseudo-terminal: " << error.what();
    }
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "attack at dawn");
    Options options;
    options.terminal = pty->SlaveName();
    // No key option at all: with a terminal, vdes prompts (twice, since it encrypts).
    CliTest::Process process({VDES_BINARY, "encrypt", "--iv", IvText, "-i", dir / "plain", "-o", dir / "cipher"}, options);
    ASSERT_NE(pty->ReadUntil("Key: ", 5000).find("Key: "), std::string::npos) << "no prompt";
    pty->Type(KeyText + "\n");
    ASSERT_NE(pty->ReadUntil("Key again: ", 5000).find("Key again: "), std::string::npos) << "no prompt";
    pty->Type(KeyText + "\n");
    const Result r = process.Wait();
    const std::string screen = pty->ReadUntil("\n\n", 200);
    ASSERT_EQ(r.exit_code, 0) << r.err << screen;
    EXPECT_EQ(screen.find(KeyText), std::string::npos) << "the key was echoed: " << screen;
    ExpectNoKey(r, KeyText);
    EXPECT_EQ(CliTest::ReadFile(dir / "cipher"), ComponentEncrypt("cbc", false, "attack at dawn", Des::smNormal));
}

TEST(VdesKeys, PromptedKeysThatDifferAreRefused) {
    std::unique_ptr<CliTest::Pty> pty;
    try {
        pty = std::make_unique<CliTest::Pty>();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no pseudo-terminal: " << error.what();
    }
    const TempDir dir;
    Options options;
    options.terminal = pty->SlaveName();
    options.input = "data";
    CliTest::Process process({VDES_BINARY, "encrypt", "--key", "prompt", "--iv", "x", "-o", dir / "cipher"}, options);
    ASSERT_NE(pty->ReadUntil("Key: ", 5000).find("Key: "), std::string::npos) << "no prompt";
    pty->Type("one\n");
    ASSERT_NE(pty->ReadUntil("Key again: ", 5000).find("Key again: "), std::string::npos) << "no prompt";
    pty->Type("two\n");
    const Result r = process.Wait();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, "vdes: the two keys typed differ\n");
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(VdesTerminal, RawCiphertextIsRefusedOnATerminalUnlessForced) {
    std::unique_ptr<CliTest::Pty> pty;
    try {
        pty = std::make_unique<CliTest::Pty>();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no pseudo-terminal: " << error.what();
    }
    Options options = WithKey();
    options.terminal = pty->SlaveName();
    options.stdout_to_terminal = true;
    options.input = "data";
    const std::vector<std::string> base{"encrypt", "--key", "env:VDES_TEST_KEY", "--iv", "x"};
    const Result refused = Vdes(base, options);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("refusing to write raw ciphertext to a terminal"), std::string::npos) << refused.err;
    EXPECT_EQ(Vdes(Concat(base, {"--text"}), options).exit_code, 0);
    EXPECT_EQ(Vdes(Concat(base, {"-f"}), options).exit_code, 0);
    // A terminal named as the output is a terminal too.
    options.stdout_to_terminal = false;
    const Result named = Vdes(Concat(base, {"-o", pty->SlaveName()}), options);
    EXPECT_EQ(named.exit_code, 2) << named.err;
    EXPECT_NE(named.err.find("refusing to write raw ciphertext to a terminal"), std::string::npos) << named.err;
}

// --- Constant memory and the progress line -----------------------------------------------------

TEST(VdesStreams, ResidentSizeStaysFlatThroughAPipe) {
    const auto peak = [](std::size_t repeat) {
        Options options = WithKey();
        options.input = std::string(64 * 1024, 'x');
        options.input_repeat = repeat;
        const Result r = Vdes({"encrypt", "--key", "env:VDES_TEST_KEY", "--iv", "x", "-o", "/dev/null"}, options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.max_rss_kib;
    };
    const long small = peak(1);
    const long large = peak(768);  // 48 MiB
    EXPECT_LT(large - small, 8 * 1024) << "48 MiB through a pipe grew the resident size from " << small << " KiB to "
                                       << large << " KiB";
}

TEST(VdesProgress, ShownOnlyWhenAskedOrOnATerminal) {
    Options options = WithKey();
    options.input = Random(100000, 1);
    const std::vector<std::string> base{"encrypt", "--key", "env:VDES_TEST_KEY", "--iv", "x", "--text"};
    const Result quiet = Vdes(base, options);  // standard error is no terminal here
    EXPECT_EQ(quiet.err, "");
    const Result shown = Vdes(Concat(base, {"--progress"}), options);
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_NE(shown.err.find("B/s"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.out, quiet.out);
}

TEST(VdesProgress, LineShowsDoneRateAndTimeLeftWithinTheWidth) {
    const std::uint64_t MiB = 1u << 20;
    const std::string line = Vdes::ProgressBar::Line(50 * MiB, 200 * MiB, 2.0, 79);
    EXPECT_NE(line.find("50.0 MiB / 200.0 MiB"), std::string::npos) << line;
    EXPECT_NE(line.find(" 25%"), std::string::npos) << line;
    EXPECT_NE(line.find("25.0 MiB/s"), std::string::npos) << line;
    EXPECT_NE(line.find("0:06 left"), std::string::npos) << line;
    EXPECT_EQ(line.size(), 79u) << line;  // the bar takes the room that is left
    for (const int width : {20, 40, 200})  // a line that wraps could not be redrawn in place
        EXPECT_LE(Vdes::ProgressBar::Line(7 * MiB, 9 * MiB, 1.0, width).size(), static_cast<std::size_t>(width));
    // Unknown size: bytes and rate only.
    EXPECT_EQ(Vdes::ProgressBar::Line(3 * MiB, std::nullopt, 1.0, 79), "3.0 MiB  3.0 MiB/s");
    // Drawn at once (--progress): no rate and no time left from a few microseconds.
    const std::string first = Vdes::ProgressBar::Line(692 * 1024, 256 * MiB, 0.000002, 79);
    EXPECT_NE(first.find("--.- B/s"), std::string::npos) << first;
    EXPECT_EQ(first.find("left"), std::string::npos) << first;
    EXPECT_EQ(Vdes::ProgressBar::Line(3 * MiB, std::nullopt, 0.0, 79), "3.0 MiB  --.- B/s");
}

TEST(VdesProgress, LineLedByTheFileKeepsTheEndOfALongName) {
    const std::uint64_t MiB = 1u << 20;
    const std::string line = Vdes::ProgressBar::Line(5 * MiB, 10 * MiB, 1.0, 79, "[2/3] b.csv");
    EXPECT_EQ(line.rfind("[2/3] b.csv  5.0 MiB / 10.0 MiB  [", 0), 0u) << line;
    EXPECT_EQ(line.size(), 79u) << line;
    const std::string long_name = "[1/9] " + std::string(60, 'd') + "/report-2019.csv";
    const std::string cut = Vdes::ProgressBar::Line(5 * MiB, 10 * MiB, 1.0, 79, long_name);
    EXPECT_EQ(cut.rfind("...", 0), 0u) << cut;
    EXPECT_NE(cut.find("/report-2019.csv  5.0 MiB"), std::string::npos) << cut;
    EXPECT_EQ(cut.find("  5.0 MiB"), 26u) << "the label takes a third of the width: " << cut;
    EXPECT_LE(cut.size(), 79u);
    // A cut never splits a character: "é" is two bytes.
    std::string accents;
    for (int i = 0; i < 20; ++i) accents += "\xc3\xa9";
    const std::string utf8 = Vdes::ProgressBar::Line(1, 2, 1.0, 30, accents);
    EXPECT_EQ(utf8.substr(3, 2), "\xc3\xa9") << utf8;
}

// FILE...: the progress line names each file and its place, and a summary closes the run, with
// the files refused; -q and --no-progress leave it out, and so does a standard error that is no
// terminal unless --progress asks.
TEST(VdesProgress, FilesAreNamedAndSummedUp) {
    const TempDir dir;
    CliTest::WriteFile(dir / "a.txt", std::string(300, 'a'));
    CliTest::WriteFile(dir / "b.txt", std::string(1000, 'b'));
    CliTest::WriteFile(dir / "c.txt", "c");
    CliTest::WriteFile(dir / "c.txt.des", "");  // kept: the third is refused
    // Run in the folder, so that the names are short enough to be shown whole.
    const std::vector<std::string> base{"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.Path(), VDES_BINARY, "encrypt",
                                        "--key", "env:VDES_TEST_KEY", "--iv", "x", "a.txt", "b.txt", "c.txt"};
    struct Case {
        std::vector<std::string> extra;
        bool summary;
    };
    for (const Case& c : std::vector<Case>{{{"--progress"}, true}, {{}, false}, {{"--progress", "-q"}, false}, {{"--no-progress"}, false}}) {
        std::filesystem::remove(dir / "a.txt.des");
        std::filesystem::remove(dir / "b.txt.des");
        const Result r = CliTest::Run(Concat(base, c.extra), WithKey());
        SCOPED_TRACE(testing::PrintToString(c.extra));
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_EQ(CliTest::ReadFile(dir / "b.txt.des").size(), 1008u);
        EXPECT_NE(r.err.find("c.txt.des already exists"), std::string::npos) << r.err;
        const std::string summary = "vdes: 2 files encrypted (1.3 KiB), 1 refused\n";
        EXPECT_EQ(r.err.size() >= summary.size() && r.err.compare(r.err.size() - summary.size(), summary.size(), summary) == 0,
                  c.summary)
            << r.err;
        if (c.extra == std::vector<std::string>{"--progress"}) {
            // The first line is drawn at once, whatever has been done by then.
            EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\r\[1/3\] a\.txt  [0-9]+ B / 300 B  \[)"))) << r.err;
            EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\r\[2/3\] b\.txt  [0-9]+ B / 1000 B  \[)"))) << r.err;
        }
    }
    // On a terminal the summary comes without --progress.
    std::filesystem::remove(dir / "a.txt.des");
    CliTest::Pty pty;
    Options options = WithKey();
    options.terminal = pty.SlaveName();
    options.stderr_to_terminal = true;
    CliTest::Process vdes({"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.Path(), VDES_BINARY, "encrypt", "--key",
                           "env:VDES_TEST_KEY", "--iv", "x", "a.txt"},
                          options);
    const Result r = vdes.Wait();
    EXPECT_EQ(r.exit_code, 0);
    const std::string screen = pty.ReadUntil("encrypted (300 B)\r\n", 5000);
    EXPECT_NE(screen.find("vdes: 1 file encrypted (300 B)\r\n"), std::string::npos) << testing::PrintToString(screen);
}

// --- Documentation: every option of --help is in the man page ----------------------------------

TEST(VdesDocs, ManPageNamesEveryOptionAndExitCode) {
    const std::string man = CliTest::ReadFile(VDES_MAN_PAGE);
    std::set<std::string> options;
    for (const char* command : {"encrypt", "decrypt", "mac", "encode", "decode", "kcv", "version", "completion", "help"}) {
        const Result help = Vdes({command, "--help"});
        ASSERT_EQ(help.exit_code, 0);
        const std::regex option("--[a-z][a-z-]+");
        for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
            options.insert(it->str());
        EXPECT_NE(man.find(std::string("\n.B ") + command + "\n"), std::string::npos) << command;
    }
    const std::string top = Vdes({"--help"}).out;
    for (const char* option : {"--help", "--version"}) EXPECT_NE(top.find(option), std::string::npos) << option;
    options.insert({"--help", "--version"});
    for (const std::string& option : options) {
        std::string escaped;
        for (const char ch : option) escaped += ch == '-' ? "\\-" : std::string(1, ch);
        EXPECT_NE(man.find(escaped), std::string::npos) << option << " is missing from the man page";
    }
    for (const char* code : {"0", "1", "2", "3", "4", "5"})
        EXPECT_NE(man.find(std::string(".B ") + code + "\n"), std::string::npos) << "exit code " << code;
}

}  // namespace
