// SPDX-License-Identifier: MIT
// End-to-end tests of vdes's data path: the bytes it writes against the component's EncryptFile
// and OpenSSL, whatever the input is (file, pipe, /proc file); the padding check on decryption;
// and what happens to the output: symbolic links, descriptors named by path, hard links, owners
// and modes, long names, and a folder changed under a run that waits for its key.
//
// VDES_TEST_BINARY, when set, names the vdes to run (a copy that an unprivileged user can run).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "des/des.h"
#include "tests/cli/fifo_writer.h"
#include "tests/cli/openssl_command.h"
#include "tests/cli/process.h"
#include "tests/frontends/oracle.h"
#include "tests/support.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::TempDir;
using FrontEndTest::AsBytes;
using FrontEndTest::AsString;
using FrontEndTest::Bytes;
namespace fs = std::filesystem;

// The oracle's key and IV, as vdes takes them.
const std::string KeyHex = "133457799BBCDFF1";
const std::string IvHex = "FEDCBA9876543210";

std::string Binary() {
    const char* chosen = std::getenv("VDES_TEST_BINARY");
    return chosen != nullptr ? chosen : VDES_BINARY;
}

Options WithKey(const std::string& input = {}) {
    Options options;
    options.env = {{"VDES_TEST_HEX", KeyHex}};
    options.input = input;
    return options;
}

Result Vdes(const std::string& command, const std::string& mode, std::vector<std::string> args,
            const Options& options = WithKey()) {
    std::vector<std::string> all{Binary(), command, "-m", mode, "--key-hex", "env:VDES_TEST_HEX", "-q"};
    if (mode != "ecb") all.insert(all.end(), {"--iv-hex", IvHex});
    all.insert(all.end(), args.begin(), args.end());
    return CliTest::Run(all, options);
}

// A shell line, where "$VDES_BIN" is vdes and $VDES_KEY its key options in CBC.
Result Shell(const std::string& line) {
    Options options = WithKey();
    options.env["VDES_BIN"] = Binary();
    options.env["VDES_KEY"] = "--key-hex env:VDES_TEST_HEX --iv-hex " + IvHex + " -q";
    return CliTest::Run({"sh", "-c", line}, options);
}

constexpr auto Random = CliTest::RandomText;

Des::TCipherMode ModeOf(const std::string& name) {
    return name == "cbc" ? Des::CBC : name == "ecb" ? Des::ECB : name == "cfb" ? Des::CFB : Des::OFB;
}

// The component's EncryptFile on a file of this content.
std::string ComponentEncryptFile(const std::string& mode, const std::string& plain) {
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", plain);
    Des::TDES des(nullptr);
    FrontEndTest::Prepare(des, ModeOf(mode));
    EXPECT_EQ(des.EncryptFile(dir / "plain", dir / "cipher"), Des::OK);
    return CliTest::ReadFile(dir / "cipher");
}

mode_t ModeBits(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// --- The bytes: EncryptFile's and OpenSSL's, from files and pipes alike -------------------------

struct SizeCase {
    std::string mode;
    std::size_t size;
};

class SameBytes : public testing::TestWithParam<SizeCase> {};

TEST_P(SameBytes, EqualEncryptFileAndOpensslFromFilesAndPipesAndDecryptBack) {
    const auto& [mode, size] = GetParam();
    const std::string plain = Random(size, static_cast<unsigned>(size));
    const std::string expected = ComponentEncryptFile(mode, plain);
    EXPECT_EQ(expected, AsString(FrontEndTest::OpenSsl(ModeOf(mode)).Encrypt(FrontEndTest::Pkcs7Pad(AsBytes(plain)))));

    const TempDir dir;
    CliTest::WriteFile(dir / "plain", plain);
    const Result from_file = Vdes("encrypt", mode, {"-i", dir / "plain", "-o", dir / "cipher"});
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
    EXPECT_TRUE(CliTest::ReadFile(dir / "cipher") == expected) << "from a file";
    const Result from_pipe = Vdes("encrypt", mode, {}, WithKey(plain));
    ASSERT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
    EXPECT_TRUE(from_pipe.out == expected) << "from a pipe";

    const Result back_from_file = Vdes("decrypt", mode, {"-i", dir / "cipher", "-o", dir / "back"});
    ASSERT_EQ(back_from_file.exit_code, 0) << back_from_file.err;
    EXPECT_TRUE(CliTest::ReadFile(dir / "back") == plain);
    const Result to_pipe = Vdes("decrypt", mode, {"-i", dir / "cipher"});
    ASSERT_EQ(to_pipe.exit_code, 0) << to_pipe.err;
    EXPECT_TRUE(to_pipe.out == plain);
    const Result back_from_pipe = Vdes("decrypt", mode, {"-o", dir / "back"}, WithKey(expected));
    ASSERT_EQ(back_from_pipe.exit_code, 0) << back_from_pipe.err;
    EXPECT_TRUE(CliTest::ReadFile(dir / "back") == plain);
}

std::vector<SizeCase> SizeCases() {
    std::vector<SizeCase> cases;
    // Around a block, the component's chunk and the tool's 64 KiB reads; past 1 MiB a file is
    // written from a thread of its own.
    for (const char* mode : {"ecb", "cbc", "cfb", "ofb"})
        for (const std::size_t size : {0u, 1u, 7u, 8u, 4095u, 4096u, 4097u, 65535u, 65536u, 65544u, 200003u, 1310727u})
            cases.push_back({mode, size});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(VdesDataPath, SameBytes, testing::ValuesIn(SizeCases()),
                         [](const testing::TestParamInfo<SizeCase>& param) {
                             return param.param.mode + "_" + std::to_string(param.param.size);
                         });

// A /proc file says its size is 0 and a FIFO has none: both are read to their end. The /proc file
// is the environment of a process that waits, made larger than several chunks.
TEST(VdesDataPath, ProcFilesAndFifosAreReadToTheirEnd) {
    Options big_environment;
    big_environment.env = {{"FILLER", std::string(30000, 'f')}};
    big_environment.keep_input_open = true;
    CliTest::Process waiting({"cat"}, big_environment);
    const std::string proc = "/proc/" + std::to_string(waiting.Pid()) + "/environ";
    std::string content;
    for (int i = 0; i < 200 && content.size() <= 30000; ++i) {  // until the child has run exec
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        content = CliTest::ReadFile(proc);
    }
    ASSERT_GT(content.size(), 30000u);
    ASSERT_EQ(fs::file_size(proc), 0u);
    const std::string expected = ComponentEncryptFile("cbc", content);

    const Result from_proc = Vdes("encrypt", "cbc", {"-i", proc});
    ASSERT_EQ(from_proc.exit_code, 0) << from_proc.err;
    EXPECT_TRUE(from_proc.out == expected);
    const Result mac = Vdes("mac", "cbc", {"-i", proc});
    ASSERT_EQ(mac.exit_code, 0) << mac.err;
    std::string last_block = TestSupport::ToHex(AsBytes(expected.substr(expected.size() - 8)));
    for (char& c : last_block) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(mac.out, last_block + "\n");
    waiting.CloseInput();
    waiting.Wait();

    const TempDir dir;
    const std::string plain = Random(70000, 5);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::thread writer([&] { CliTest::WriteFile(dir / "fifo", plain); });
    const Result from_fifo = Vdes("encrypt", "cbc", {"-i", dir / "fifo"});
    writer.join();
    ASSERT_EQ(from_fifo.exit_code, 0) << from_fifo.err;
    EXPECT_TRUE(from_fifo.out == ComponentEncryptFile("cbc", plain));
}

// --- Decryption checks the whole padding --------------------------------------------------------

// The last plaintext block as deciphered, and whether PKCS#7 accepts it.
struct PaddingCase {
    std::string name;
    Bytes last_block;
    bool valid;
};

std::vector<PaddingCase> PaddingCases() {
    return {
        {"One01", {9, 9, 9, 9, 9, 9, 9, 1}, true},
        {"Three03", {9, 9, 9, 9, 9, 3, 3, 3}, true},
        {"Whole08", {8, 8, 8, 8, 8, 8, 8, 8}, true},
        {"Zero", {9, 9, 9, 9, 9, 9, 9, 0}, false},
        {"Nine", {9, 9, 9, 9, 9, 9, 9, 9}, false},
        {"FF", {1, 1, 1, 1, 1, 1, 1, 255}, false},
        {"ThreeButOneDiffers", {9, 9, 9, 9, 9, 4, 3, 3}, false},
        {"EightButFirstDiffers", {7, 8, 8, 8, 8, 8, 8, 8}, false},
        {"TwoAfterThree", {9, 9, 9, 9, 9, 9, 3, 2}, false},
    };
}

class Padding : public testing::TestWithParam<PaddingCase> {};

TEST_P(Padding, IsCheckedWholeByTheToolAndByTheLastByteInTheComponent) {
    const PaddingCase& c = GetParam();
    for (const std::size_t lead : {0u, 65536u}) {
        SCOPED_TRACE(lead);
        Bytes plain = AsBytes(Random(lead, 11));
        plain.insert(plain.end(), c.last_block.begin(), c.last_block.end());
        const std::string cipher = AsString(FrontEndTest::OpenSsl(Des::ECB).Encrypt(plain));
        const std::size_t keep = lead + 8 - c.last_block.back();
        const TempDir dir;
        CliTest::WriteFile(dir / "cipher", cipher);

        const Result to_file = Vdes("decrypt", "ecb", {"-i", dir / "cipher", "-o", dir / "plain"});
        const Result to_pipe = Vdes("decrypt", "ecb", {}, WithKey(cipher));
        if (c.valid) {
            ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
            EXPECT_TRUE(CliTest::ReadFile(dir / "plain") == AsString(plain).substr(0, keep));
            EXPECT_TRUE(to_pipe.out == AsString(plain).substr(0, keep));
        } else {
            EXPECT_EQ(to_file.exit_code, 4);
            EXPECT_NE(to_file.err.find(dir / "cipher" + ": wrong key, IV or mode, or not a ciphertext of this "
                                                         "format (its padding does not check)"),
                      std::string::npos)
                << to_file.err;
            EXPECT_FALSE(fs::exists(dir / "plain"));
            EXPECT_EQ(to_pipe.exit_code, 4);
            // Written to a stream, nothing of the last 64 KiB piece read is out (here: all of it).
            EXPECT_EQ(to_pipe.out.size(), 0u);
        }

        // The component keeps its own rule: the last byte says how many to drop, if it can.
        Des::TDES des(nullptr);
        FrontEndTest::Prepare(des, Des::ECB);
        const int result = des.DecryptFile(dir / "cipher", dir / "component");
        if (c.last_block.back() <= 8) {  // within the final chunk
            EXPECT_EQ(result, Des::OK);
            EXPECT_EQ(fs::file_size(dir / "component"), keep);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VdesDataPath, Padding, testing::ValuesIn(PaddingCases()),
                         [](const testing::TestParamInfo<PaddingCase>& param) { return param.param.name; });

// OpenSSL's EVP_DecryptFinal is the independent judge of the padding under wrong keys.
bool OpensslAcceptsPadding(const std::string& cipher, const Bytes& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-ECB", "provider=legacy");
    std::vector<unsigned char> out(cipher.size() + 8);
    int n = 0, last = 0;
    const bool ok = des != nullptr && EVP_DecryptInit_ex(ctx, des, nullptr, key.data(), nullptr) == 1 &&
                    EVP_DecryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(cipher.data()),
                                      static_cast<int>(cipher.size())) == 1 &&
                    EVP_DecryptFinal_ex(ctx, out.data() + n, &last) == 1;
    EVP_CIPHER_free(des);
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

TEST(VdesDataPath, WrongKeysFailAsOpensslsPaddingCheckFails) {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    ASSERT_NE(legacy, nullptr);
    const std::string cipher =
        AsString(FrontEndTest::OpenSsl(Des::ECB).Encrypt(FrontEndTest::Pkcs7Pad(AsBytes(Random(20001, 3)))));
    std::mt19937_64 rng(99);
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const Bytes key = TestSupport::RandomBytes(rng, 8);
        Options options;
        options.env = {{"WRONG", TestSupport::ToHex(key)}};
        options.input = cipher;
        const Result r = CliTest::Run({Binary(), "decrypt", "-m", "ecb", "--key-hex", "env:WRONG"}, options);
        const bool accepted = OpensslAcceptsPadding(cipher, key);
        EXPECT_EQ(r.exit_code, accepted ? 0 : 4) << r.err;
        refused += accepted ? 0 : 1;
    }
    EXPECT_GE(refused, 30);  // about 1 wrong key in 200 has a padding that checks
    OSSL_PROVIDER_unload(standard);
    OSSL_PROVIDER_unload(legacy);
}

// A write that fails mid-file (here over the file size limit, its signal ignored) names the
// output and leaves nothing behind, whether the file is written from the loop or from its thread.
TEST(VdesDataPath, FailedWriteNamesTheOutputAndLeavesNothing) {
    for (const std::size_t size : {300000u, 3000000u}) {
        SCOPED_TRACE(size);
        const TempDir dir;
        CliTest::WriteFile(dir / "plain", Random(size, 2));
        CliTest::WriteFile(dir / "out", "old");
        const Result r = Shell("trap '' XFSZ; ulimit -f 100; exec \"$VDES_BIN\" encrypt $VDES_KEY -i " + dir / "plain" +
                               " -o " + dir / "out");
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_NE(r.err.find("cannot write " + dir / "out" + ": File too large"), std::string::npos) << r.err;
        EXPECT_EQ(CliTest::ReadFile(dir / "out"), "old");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out", "plain"}));
    }
}

// --- Outputs: symbolic links ---------------------------------------------------------------------

struct LinkCase {
    std::string name;
    bool dangling;
    bool force;
    int exit_code;
};

class SymbolicLinkOutput : public testing::TestWithParam<LinkCase> {};

TEST_P(SymbolicLinkOutput, IsRefusedOrWithForceReplacesItsTarget) {
    const LinkCase& c = GetParam();
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "some plaintext");
    fs::create_directory(dir / "elsewhere");
    if (!c.dangling) CliTest::WriteFile(dir / "elsewhere/target", "keep me");
    fs::create_symlink(dir / "elsewhere/target", dir / "out");
    std::vector<std::string> args{"-i", dir / "plain", "-o", dir / "out"};
    if (c.force) args.push_back("-f");
    const Result r = Vdes("encrypt", "cbc", args);

    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    ASSERT_TRUE(fs::is_symlink(dir / "out")) << "the link itself is never replaced";
    EXPECT_EQ(fs::read_symlink(dir / "out"), dir / "elsewhere/target");
    if (c.exit_code == 0) {
        EXPECT_TRUE(CliTest::ReadFile(dir / "elsewhere/target") == ComponentEncryptFile("cbc", "some plaintext"));
    } else {
        EXPECT_NE(r.err.find(dir / "out"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("is a symbolic link"), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(dir / "elsewhere/target"), !c.dangling);
        if (!c.dangling) {
            EXPECT_EQ(CliTest::ReadFile(dir / "elsewhere/target"), "keep me");
        }
    }
    EXPECT_EQ(fs::exists(dir / "elsewhere"), true);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "elsewhere")) ++entries;
    EXPECT_EQ(entries, c.dangling ? 0u : 1u) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(VdesDataPath, SymbolicLinkOutput,
                         testing::Values(LinkCase{"Refused", false, false, 3}, LinkCase{"DanglingRefused", true, false, 3},
                                         LinkCase{"ForcedReplacesTheTarget", false, true, 0},
                                         LinkCase{"ForcedDanglingRefused", true, true, 3}),
                         [](const testing::TestParamInfo<LinkCase>& param) { return param.param.name; });

// --- Outputs named by a descriptor: written in place, as -o - -----------------------------------

TEST(VdesDataPath, DescriptorsNamedByPathAreWrittenInPlace) {
    const std::string cipher = ComponentEncryptFile("cbc", "abc");
    const TempDir dir;
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/dev/fd/3"}) {
        SCOPED_TRACE(name);
        const std::string redirect = name == "/dev/fd/3" ? "3>>" : ">>";
        // Appended to a log, and between a header and a footer.
        const Result appended = Shell("cd " + dir.Path() + " && printf 'old\\n' > log && printf abc | \"$VDES_BIN\" encrypt $VDES_KEY -o " +
                                      name + " " + redirect + " log");
        ASSERT_EQ(appended.exit_code, 0) << appended.err;
        EXPECT_TRUE(CliTest::ReadFile(dir / "log") == "old\n" + cipher);
        const Result framed = Shell("cd " + dir.Path() + " && { echo h; printf abc | \"$VDES_BIN\" encrypt $VDES_KEY -o " + name +
                                    (name == "/dev/fd/3" ? " 3>&1" : "") + "; echo f; } > framed");
        ASSERT_EQ(framed.exit_code, 0) << framed.err;
        EXPECT_TRUE(CliTest::ReadFile(dir / "framed") == "h\n" + cipher + "f\n");
    }
    // A descriptor that is not open is named in the message.
    const Result closed = Shell("printf abc | \"$VDES_BIN\" encrypt $VDES_KEY -o /dev/fd/7");
    EXPECT_EQ(closed.exit_code, 3);
    EXPECT_NE(closed.err.find("cannot write /dev/fd/7"), std::string::npos) << closed.err;
    // The input written in place through standard output would grow under the reader.
    CliTest::WriteFile(dir / "data", "abc");
    const Result onto_input = Shell("\"$VDES_BIN\" encrypt $VDES_KEY -i " + dir / "data" + " >> " + dir / "data");
    EXPECT_EQ(onto_input.exit_code, 3);
    EXPECT_EQ(CliTest::ReadFile(dir / "data"), "abc");
}

// An input named by one of the process's own descriptors is read from where the descriptor
// stands, as standard input is: here a shell has read a 7-byte header of the file first.
TEST(VdesDataPath, DescriptorsNamedByPathAreReadFromWhereTheyStand) {
    const TempDir dir;
    CliTest::WriteFile(dir / "framed", "HEADER\n" + ComponentEncryptFile("cbc", "abc"));
    for (const std::string name : {"-", "/dev/stdin", "/proc/self/fd/0", "/dev/fd/3"}) {
        SCOPED_TRACE(name);
        const std::string from = name == "/dev/fd/3" ? " 3< framed" : " < framed";
        const std::string skip = name == "/dev/fd/3" ? " <&3" : "";
        const Result r = Shell("cd " + dir.Path() + " && { dd bs=7 count=1 of=/dev/null status=none" + skip +
                               "; \"$VDES_BIN\" decrypt $VDES_KEY -i " + name + "; }" + from);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "abc");
    }
    // The same descriptor as input and output would overwrite what is still to be read.
    CliTest::WriteFile(dir / "whole", ComponentEncryptFile("cbc", "abc"));
    const Result same = Shell("cd " + dir.Path() + " && \"$VDES_BIN\" decrypt $VDES_KEY -i /dev/fd/3 -o /dev/fd/3 3<> whole");
    EXPECT_EQ(same.exit_code, 3);
    EXPECT_NE(same.err.find("/dev/fd/3 is the input itself"), std::string::npos) << same.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "whole"), ComponentEncryptFile("cbc", "abc"));
}

// FILE... are files by name: a descriptor's name among them is refused as "-" is, whatever the
// descriptor holds (a pipe, a regular file), for encrypt (no /dev/stdin.des beside the devices),
// mac, and a single FILE with -o; the other files go on.
TEST(VdesDataPath, DescriptorsNamedAmongFilesAreRefusedAndTheOthersGoOn) {
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "abc");
    CliTest::WriteFile(dir / "b", "second");
    for (const std::string name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0", "/dev/fd/3"}) {
        for (const std::string from : {"printf abc | ", "< plain "}) {
            SCOPED_TRACE(name + " from " + from);
            const std::string run = "cd " + dir.Path() + " && " + from + "\"$VDES_BIN\" ";
            const std::string names = " " + name + " b 3<&0";
            std::error_code ignored;
            fs::remove(dir / "b.des", ignored);
            const Result encrypted = Shell(run + "encrypt $VDES_KEY" + names);
            if (fs::remove("/dev/stdin.des", ignored)) ADD_FAILURE() << "/dev/stdin.des was made";
            EXPECT_EQ(encrypted.exit_code, 3) << encrypted.err;
            EXPECT_NE(encrypted.err.find(name + " is a descriptor of this process, not a file"), std::string::npos)
                << encrypted.err;
            EXPECT_EQ(Vdes("decrypt", "cbc", {"-i", dir / "b.des"}).out, "second");

            const Result macs = Shell(run + "mac $VDES_KEY" + names);
            EXPECT_EQ(macs.exit_code, 3) << macs.err;
            EXPECT_EQ(std::count(macs.out.begin(), macs.out.end(), '\n'), 1) << macs.out;
            EXPECT_NE(macs.out.find("  b\n"), std::string::npos) << macs.out;

            const Result decrypted = Shell(run + "decrypt $VDES_KEY -o out " + name + " 3<&0");
            EXPECT_EQ(decrypted.exit_code, 3) << decrypted.err;
            EXPECT_FALSE(fs::exists(dir / "out"));
        }
    }
}

// --- Owners and modes ----------------------------------------------------------------------------

// A result never has wider permission bits than its input, nor setuid, setgid or sticky.
TEST(VdesDataPath, ModesComeFromTheReplacedFileOrTheInputWithoutSpecialBits) {
    struct ModeCase {
        std::string name;
        mode_t input_mode;
        std::optional<mode_t> existing_output;  // none: a new output
        bool in_place;
        mode_t expected;
    };
    const ModeCase cases[] = {
        {"NewFromPrivateInput", 0600, std::nullopt, false, 0600},
        {"NewFromSetuidInput", 04750, std::nullopt, false, 0750},
        {"ReplacedKeepsItsBits", 0644, 0640, false, 0640},
        {"ReplacedNoWiderThanTheInput", 0600, 0666, false, 0600},
        {"ReplacedLosesSetuidAndSticky", 0755, 05755, false, 0755},
        {"ReadOnlyInPlace", 0400, std::nullopt, true, 0400},
        {"ReadOnlyForAllInPlace", 0444, std::nullopt, true, 0444},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        CliTest::WriteFile(dir / "in", "plaintext of a file");
        const std::string out = c.in_place ? dir / "in" : dir / "out";
        if (c.existing_output) {
            CliTest::WriteFile(out, "old");
            ASSERT_EQ(chmod(out.c_str(), *c.existing_output), 0);
        }
        ASSERT_EQ(chmod((dir / "in").c_str(), c.input_mode), 0);
        const Result r = Vdes("encrypt", "cbc", {"-i", dir / "in", "-o", out});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(ModeBits(out), c.expected);
        EXPECT_TRUE(CliTest::ReadFile(out) == ComponentEncryptFile("cbc", "plaintext of a file"));
        if (c.in_place) {
            const Result back = Vdes("decrypt", "cbc", {"-i", out, "-o", out});
            ASSERT_EQ(back.exit_code, 0) << back.err;
            EXPECT_EQ(CliTest::ReadFile(out), "plaintext of a file");
        }
    }
    // From a pipe: what a plain create gives under the umask.
    const TempDir dir;
    const Result piped = Shell("umask 027 && printf abc | \"$VDES_BIN\" encrypt $VDES_KEY -o " + dir / "out");
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(ModeBits(dir / "out"), 0640u);
}

// A replaced file of the caller's keeps its group; one that another user owns is never written
// into nor given back to that user: the caller's new file takes its place.
TEST(VdesDataPath, ReplacedFileKeepsItsGroupButNeverAnotherUsersOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    for (const uid_t owner : {0u, 65534u}) {
        SCOPED_TRACE(owner);
        const TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        CliTest::WriteFile(dir / "in", "data");
        ASSERT_EQ(chmod((dir / "in").c_str(), 0644), 0);
        CliTest::WriteFile(dir / "out", "a user's file");
        ASSERT_EQ(chmod((dir / "out").c_str(), 0640), 0);
        ASSERT_EQ(chown((dir / "out").c_str(), owner, 65534), 0);
        const Result r = Vdes("encrypt", "cbc", {"-i", dir / "in", "-o", dir / "out"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        struct stat info {};
        ASSERT_EQ(stat((dir / "out").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, owner == 0 ? 65534u : 0u);
        EXPECT_EQ(info.st_mode & 07777, owner == 0 ? 0640u : 0644u);
    }
}

// --- Hard links and long names -----------------------------------------------------------------

TEST(VdesDataPath, InPlaceWithOtherLinksIsRefusedUnlessForced) {
    for (const int others : {1, 2}) {
        SCOPED_TRACE(others);
        const TempDir dir;
        CliTest::WriteFile(dir / "data", "secret plaintext");
        for (int i = 0; i < others; ++i) fs::create_hard_link(dir / "data", dir / ("link" + std::to_string(i)));
        const Result refused = Vdes("encrypt", "cbc", {"-i", dir / "data", "-o", dir / "data"});
        EXPECT_EQ(refused.exit_code, 3);
        const std::string says = dir / "data" + " has " + std::to_string(others) + (others == 1 ? " other link " : " other links ");
        EXPECT_NE(refused.err.find(says), std::string::npos) << refused.err;
        EXPECT_EQ(CliTest::ReadFile(dir / "data"), "secret plaintext");
        const Result forced = Vdes("encrypt", "cbc", {"-i", dir / "data", "-o", dir / "data", "-f"});
        ASSERT_EQ(forced.exit_code, 0) << forced.err;
        EXPECT_TRUE(CliTest::ReadFile(dir / "data") == ComponentEncryptFile("cbc", "secret plaintext"));
        EXPECT_EQ(CliTest::ReadFile(dir / "link0"), "secret plaintext") << "links are not rewritten";
    }
}

TEST(VdesDataPath, OutputNamesUpToTheLongestTheFileSystemTakesWork) {
    const TempDir dir;
    CliTest::WriteFile(dir / "in", "data");
    for (const std::size_t length : {243u, 250u, 255u}) {
        const std::string out = dir / std::string(length, 'n');
        for (int pass = 0; pass < 2; ++pass) {  // created, then replaced
            const Result r = Vdes("encrypt", "cbc", {"-i", dir / "in", "-o", out});
            ASSERT_EQ(r.exit_code, 0) << length << ": " << r.err;
            EXPECT_TRUE(CliTest::ReadFile(out) == ComponentEncryptFile("cbc", "data"));
        }
    }
}

// --- A folder changed while the run waits for its key ---------------------------------------------

// The key is read from a FIFO after the output is opened; meanwhile the test, as a user who owns
// the folder would, moves the folder away and puts a link to another folder in its place, and
// plants a link to a victim file where the output goes. Nothing may reach the victim or the other
// folder: the output is written through its own descriptor into the folder that was opened.
TEST(VdesDataPath, FolderSwappedWhileWaitingForTheKeyReachesNoOtherFile) {
    const TempDir root;
    fs::create_directory(root / "work");
    fs::create_directory(root / "decoy");
    CliTest::WriteFile(root / "victim", "victim contents");
    CliTest::WriteFile(root / "work/out", "old output");
    CliTest::WriteFile(root / "plain", "root's plaintext");
    CliTest::FifoInput key(root / "key");

    Options options;
    CliTest::Process run({Binary(), "encrypt", "--key-hex", "file:" + root / "key", "--iv-hex", IvHex, "-q", "-i",
                          root / "plain", "-o", root / "work/out"},
                         options);
    // The key is read once the output is open: waiting for it, the tool holds its output.
    ASSERT_TRUE(key.Open());

    fs::rename(root / "work", root / "moved");
    fs::create_directory_symlink(root / "decoy", root / "work");
    fs::remove(root / "moved/out");
    fs::create_symlink(root / "victim", root / "moved/out");
    fs::create_symlink(root / "victim", root / "decoy/out");
    ASSERT_TRUE(key.Feed(KeyHex + "\n"));
    key.Close();
    const Result r = run.Wait();

    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(CliTest::ReadFile(root / "victim"), "victim contents");
    EXPECT_TRUE(fs::is_symlink(root / "decoy/out"));
    EXPECT_FALSE(fs::is_symlink(root / "moved/out")) << "the planted link is replaced, not followed";
    EXPECT_TRUE(CliTest::ReadFile(root / "moved/out") == ComponentEncryptFile("cbc", "root's plaintext"));
}

// Where the file system makes files without a name, even SIGKILL, which no handler sees, leaves
// nothing behind: the output had no name yet.
TEST(VdesDataPath, KilledRunLeavesNothingBehind) {
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "data");
    CliTest::WriteFile(dir / "out", "old output");
    const int unnamed = open(dir.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0) GTEST_SKIP() << "no files without a name here";
    close(unnamed);
    CliTest::FifoInput key(dir / "key");
    CliTest::Process run({Binary(), "encrypt", "--key-hex", "file:" + dir / "key", "--iv-hex", IvHex, "-q", "-i",
                          dir / "plain", "-o", dir / "out"},
                         Options{});
    ASSERT_TRUE(key.Open()) << "the key was not read";  // after the output was opened
    kill(run.Pid(), SIGKILL);
    EXPECT_EQ(run.Wait().exit_code, 128 + SIGKILL);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"key", "out", "plain"}));
    EXPECT_EQ(CliTest::ReadFile(dir / "out"), "old output");
}

}  // namespace
