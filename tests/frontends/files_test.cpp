// SPDX-License-Identifier: MIT
// The file front-end beyond the size table: the order of its steps on failure, the same-file
// refusal, refused ciphertexts, the file removal rule, pipes (FIFOs, /dev/stdin, /dev/stdout),
// a full device. Every case also checks that no descriptor is left open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "tests/frontends/oracle.h"
#include "tests/frontends/temp_files.h"
#include "tests/support.h"
#include "vcl/errors.h"

namespace {

using namespace Des;
using namespace FrontEndTest;
namespace fs = std::filesystem;

class Files : public testing::Test {
protected:
    void SetUp() override { descriptors_ = OpenDescriptorCount(); }
    void TearDown() override { EXPECT_EQ(OpenDescriptorCount(), descriptors_) << "a descriptor was left open"; }

    Bytes Plain(std::size_t n) {
        std::mt19937_64 rng(n);
        return TestSupport::RandomBytes(rng, n);
    }
    TempDir dir_;
    TDES des_;

private:
    int descriptors_ = 0;
};

TEST_F(Files, KeyAndIvChecksComeBeforeAnyFileIsTouched) {
    WriteFileBytes(dir_.Path("in"), Plain(10));
    EXPECT_EQ(des_.EncryptFile(dir_.Path("in"), dir_.Path("out")), KEY_NOT_SET);
    EXPECT_EQ(des_.DecryptFile(dir_.Path("missing"), dir_.Path("out")), KEY_NOT_SET);
    des_.InitialiseByte(kKey, 8);
    EXPECT_EQ(des_.EncryptFile(dir_.Path("in"), dir_.Path("out")), IV_NOT_SET);
    EXPECT_EQ(des_.DecryptFile(dir_.Path("in"), dir_.Path("out")), IV_NOT_SET);
    EXPECT_FALSE(fs::exists(dir_.Path("out")));
    des_.SetCipherMode(ECB);  // needs no IV
    EXPECT_EQ(des_.EncryptFile(dir_.Path("in"), dir_.Path("out")), OK);
    EXPECT_EQ(fs::file_size(dir_.Path("out")), 16u);
}

TEST_F(Files, OpenAndCreateFailuresAreFileErrors) {
    Prepare(des_, CBC);
    const Bytes kept = Plain(5);
    WriteFileBytes(dir_.Path("out"), kept);
    WriteFileBytes(dir_.Path("in"), Plain(104));  // whole blocks, so that decrypting gets as far
    fs::create_directory(dir_.Path("folder"));
    for (const bool decrypt : {false, true}) {
        const auto run = [&](const std::string& in, const std::string& out) {
            return decrypt ? des_.DecryptFile(in, out) : des_.EncryptFile(in, out);
        };
        // A missing input: the output name is left as it was.
        EXPECT_EQ(run(dir_.Path("missing"), dir_.Path("out")), FILE_ERROR);
        EXPECT_EQ(ReadFileBytes(dir_.Path("out")), kept);
        // A folder is not an input either, and cannot be an output.
        EXPECT_EQ(run(dir_.Path("folder"), dir_.Path("out")), FILE_ERROR);
        EXPECT_EQ(ReadFileBytes(dir_.Path("out")), kept);
        EXPECT_EQ(run(dir_.Path("in"), dir_.Path("folder")), FILE_ERROR);
        // An output in a missing folder.
        EXPECT_EQ(run(dir_.Path("in"), dir_.Path("no/such/out")), FILE_ERROR);
        // A name with a NUL byte in it names no file (rather than the shorter name before it).
        EXPECT_EQ(run(dir_.Path("in") + std::string(1, '\0') + "x", dir_.Path("out")), FILE_ERROR);
        EXPECT_EQ(ReadFileBytes(dir_.Path("out")), kept);
    }
}

TEST_F(Files, OutputThatIsTheInputIsRefusedAndTheInputKept) {
    Prepare(des_, CBC);
    const Bytes plain = Plain(5000);
    const std::string in = dir_.Path("in");
    WriteFileBytes(in, plain);
    fs::create_hard_link(in, dir_.Path("hard"));
    fs::create_symlink(in, dir_.Path("soft"));
    const TBlock iv = TDESInspector(des_).IV();
    for (const std::string& out : {in, dir_.Path("hard"), dir_.Path("soft"), dir_.Path("./in"), dir_.Path("folder/../in")}) {
        fs::create_directories(dir_.Path("folder"));
        EXPECT_EQ(des_.EncryptFile(in, out), FILE_ERROR) << out;
        EXPECT_EQ(des_.DecryptFile(in, out), FILE_ERROR) << out;
        EXPECT_EQ(ReadFileBytes(in), plain) << out;
    }
    EXPECT_EQ(TDESInspector(des_).IV(), iv);
    // Character devices on both sides are not "the same file".
    EXPECT_EQ(des_.EncryptFile("/dev/null", "/dev/null"), OK);
    // A copy with the same contents is another file.
    fs::copy_file(in, dir_.Path("copy"));
    EXPECT_EQ(des_.EncryptFile(in, dir_.Path("copy")), OK);
}

TEST_F(Files, CiphertextsThatCannotBeOursAreRefusedBeforeTheOutputIsCreated) {
    Prepare(des_, CFB);
    const TBlock iv = TDESInspector(des_).IV();
    for (const std::size_t size : {0u, 1u, 7u, 9u, 4097u, 8191u}) {
        WriteFileBytes(dir_.Path("in"), Plain(size));
        EXPECT_EQ(des_.DecryptFile(dir_.Path("in"), dir_.Path("out")), BAD_CIPHERTEXT) << size;
        EXPECT_FALSE(fs::exists(dir_.Path("out"))) << size;
    }
    EXPECT_EQ(TDESInspector(des_).IV(), iv);
}

// Files drop as many bytes as the last decrypted byte says; a count past the final chunk is
// refused and that chunk is not written, while the whole chunks before it are.
TEST_F(Files, RemovalRuleTakesTheLastByteAsItStands) {
    const std::pair<int, int> cases[] = {{0, 16}, {1, 15}, {8, 8}, {9, 7}, {16, 0}, {17, -1}, {255, -1}};
    for (const std::size_t lead : {0u, 4096u}) {
        for (const auto& [last, kept] : cases) {
            Bytes plain = Plain(lead + 16);
            plain.back() = static_cast<std::uint8_t>(last);
            WriteFileBytes(dir_.Path("in"), OpenSsl(ECB).Encrypt(plain));
            Prepare(des_, ECB);
            const int result = des_.DecryptFile(dir_.Path("in"), dir_.Path("out"));
            const Bytes out = ReadFileBytes(dir_.Path("out"));
            if (kept < 0) {
                EXPECT_EQ(result, BAD_CIPHERTEXT) << last;
                EXPECT_EQ(out, Bytes(plain.begin(), plain.begin() + static_cast<long>(lead))) << last;
            } else {
                EXPECT_EQ(result, OK) << last;
                EXPECT_EQ(out, Bytes(plain.begin(), plain.begin() + static_cast<long>(lead) + kept)) << last;
            }
        }
    }
}

TEST_F(Files, WrongKeyDecryptsToShortenedNoiseWithOk) {
    Prepare(des_, CBC);
    WriteFileBytes(dir_.Path("in"), Plain(1000));
    ASSERT_EQ(des_.EncryptFile(dir_.Path("in"), dir_.Path("cipher")), OK);
    const Bytes cipher = ReadFileBytes(dir_.Path("cipher"));
    ASSERT_EQ(cipher.size(), 1008u);
    std::mt19937_64 rng(7);
    for (int k = 0; k < 30; ++k) {
        TBlock wrong;
        const Bytes random = TestSupport::RandomBytes(rng, 8);
        std::copy(random.begin(), random.end(), wrong.begin());
        TDES other;
        other.InitialiseByte(wrong, 8);
        other.LoadIVByte(kIV, 8);
        // What the wrong key decrypts to, from OpenSSL: its last byte is the count removed.
        const Bytes noise = OpenSsl(CBC, wrong).Decrypt(cipher);
        const std::size_t last = noise.back();
        ASSERT_EQ(other.DecryptFile(dir_.Path("cipher"), dir_.Path("out")), OK);
        EXPECT_EQ(ReadFileBytes(dir_.Path("out")), Bytes(noise.begin(), noise.end() - static_cast<std::ptrdiff_t>(last)));
    }
}

TEST_F(Files, FullDeviceRaisesTheOsErrorWithFilesClosed) {
    Prepare(des_, OFB);
    WriteFileBytes(dir_.Path("in"), Plain(10000));
    try {
        des_.EncryptFile(dir_.Path("in"), "/dev/full");
        ADD_FAILURE() << "no error raised";
    } catch (const Vcl::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOSPC);
        EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    }
    WriteFileBytes(dir_.Path("in"), OpenSsl(OFB).Encrypt(Plain(10000)));
    EXPECT_THROW(des_.DecryptFile(dir_.Path("in"), "/dev/full"), Vcl::EInOutError);
}

TEST_F(Files, FifosInAndOut) {
    for (const TCipherMode mode : kModes) {
        for (const std::size_t size : {0u, 5u, 4096u, 4100u, 12288u, 20001u}) {
            const Bytes plain = Plain(size);
            const Bytes cipher = OpenSsl(mode).Encrypt(Pkcs7Pad(plain));
            {
                FifoWriter writer(dir_.Path("fifo_in"), plain, 1000);  // pieces smaller than a chunk
                Prepare(des_, mode);
                ASSERT_EQ(des_.EncryptFile(dir_.Path("fifo_in"), dir_.Path("cipher")), OK);
            }
            EXPECT_EQ(ReadFileBytes(dir_.Path("cipher")), cipher) << int(mode) << " " << size;
            fs::remove(dir_.Path("fifo_in"));
            {
                FifoWriter writer(dir_.Path("fifo_in"), cipher, 4095);
                FifoReader reader(dir_.Path("fifo_out"));
                Prepare(des_, mode);
                ASSERT_EQ(des_.DecryptFile(dir_.Path("fifo_in"), dir_.Path("fifo_out")), OK);
                EXPECT_EQ(reader.Take(), plain) << int(mode) << " " << size;
            }
            fs::remove(dir_.Path("fifo_in"));
            fs::remove(dir_.Path("fifo_out"));
        }
    }
}

// From a pipe the size is known only at its end: the whole chunks before a bad final chunk are
// written, then BAD_CIPHERTEXT.
TEST_F(Files, BadCiphertextFromAPipeIsFoundAtTheFinalChunk) {
    for (const std::size_t size : {0u, 3u, 4096u + 5u}) {
        {
            FifoWriter writer(dir_.Path("fifo"), Plain(size));
            Prepare(des_, CBC);
            EXPECT_EQ(des_.DecryptFile(dir_.Path("fifo"), dir_.Path("out")), BAD_CIPHERTEXT) << size;
        }
        EXPECT_EQ(fs::file_size(dir_.Path("out")), size / 4096 * 4096) << size;
        fs::remove(dir_.Path("fifo"));
    }
}

// The standard streams by name, as a command-line tool in a shell pipeline uses them: here they
// are anonymous pipes with a thread on the far end.
TEST_F(Files, StandardInputAndOutputByName) {
    const Bytes plain = Plain(9000);
    const Bytes cipher = OpenSsl(CBC).Encrypt(Pkcs7Pad(plain));
    // The test may run with its standard descriptors closed: a pipe end must not take their
    // numbers, and a closed one is closed again afterwards (its saved copy is -1).
    const auto make_pipe = [](int (&ends)[2]) {
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        for (int& end : ends)
            if (end <= STDERR_FILENO) {
                const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
                ::close(end);
                end = moved;
            }
        return ends[0] >= 0 && ends[1] >= 0;
    };
    const auto swap_in = [](int target, int pipe_end) {
        const int saved = ::fcntl(target, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::dup2(pipe_end, target);
        ::close(pipe_end);
        return saved;
    };
    const auto restore = [](int target, int saved) {
        if (saved < 0) {
            ::close(target);
            return;
        }
        ::dup2(saved, target);
        ::close(saved);
    };
    int fds[2];
    ASSERT_TRUE(make_pipe(fds));
    std::thread writer([&] {
        for (std::size_t at = 0; at < plain.size(); at += 700)
            if (::write(fds[1], plain.data() + at, std::min<std::size_t>(700, plain.size() - at)) < 0) break;
        ::close(fds[1]);
    });
    int saved = swap_in(STDIN_FILENO, fds[0]);
    Prepare(des_, CBC);
    int result = des_.EncryptFile("/dev/stdin", dir_.Path("cipher"));
    restore(STDIN_FILENO, saved);
    writer.join();
    EXPECT_EQ(result, OK);
    EXPECT_EQ(ReadFileBytes(dir_.Path("cipher")), cipher);

    ASSERT_TRUE(make_pipe(fds));
    Bytes got;
    std::thread reader([&] {
        std::uint8_t chunk[1000];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) got.insert(got.end(), chunk, chunk + n);
        ::close(fds[0]);
    });
    std::fflush(stdout);
    saved = swap_in(STDOUT_FILENO, fds[1]);
    Prepare(des_, CBC);
    result = des_.DecryptFile(dir_.Path("cipher"), "/dev/stdout");
    restore(STDOUT_FILENO, saved);  // the last write end closes: the reader sees the end
    reader.join();
    EXPECT_EQ(result, OK);
    EXPECT_EQ(got, plain);
}

// Two files encrypted in CBC after one IV load form one chain.
TEST_F(Files, TwoFilesAfterOneIvLoadAreOneChain) {
    const Bytes a = Plain(100), b = Plain(200);
    WriteFileBytes(dir_.Path("a"), a);
    WriteFileBytes(dir_.Path("b"), b);
    Prepare(des_, CBC);
    ASSERT_EQ(des_.EncryptFile(dir_.Path("a"), dir_.Path("a.enc")), OK);
    ASSERT_EQ(des_.EncryptFile(dir_.Path("b"), dir_.Path("b.enc")), OK);
    des_.LoadIVByte(kIV, 8);
    ASSERT_EQ(des_.DecryptFile(dir_.Path("a.enc"), dir_.Path("a.out")), OK);
    ASSERT_EQ(des_.DecryptFile(dir_.Path("b.enc"), dir_.Path("b.out")), OK);
    EXPECT_EQ(ReadFileBytes(dir_.Path("a.out")), a);
    EXPECT_EQ(ReadFileBytes(dir_.Path("b.out")), b);
    des_.LoadIVByte(kIV, 8);  // reloading between the two: the second file's first block is wrong
    ASSERT_EQ(des_.DecryptFile(dir_.Path("b.enc"), dir_.Path("b.out")), OK);
    const Bytes wrong = ReadFileBytes(dir_.Path("b.out"));
    ASSERT_EQ(wrong.size(), b.size());
    EXPECT_FALSE(std::equal(b.begin(), b.begin() + 8, wrong.begin()));
    EXPECT_TRUE(std::equal(b.begin() + 8, b.end(), wrong.begin() + 8));
}

}  // namespace
