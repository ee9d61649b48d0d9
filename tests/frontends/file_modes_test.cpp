// SPDX-License-Identifier: MIT
// The mode of the file front-end's output: a file it creates gets no permission bit its input
// lacks, under the umask; a file that exists keeps its mode. Run both ways, under three umasks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "tests/frontends/temp_files.h"
#include "tests/support.h"

namespace {

using namespace Des;
using namespace FrontEndTest;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the umask for the length of a scope.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

struct ModeCase {
    mode_t input, umask, created;
};

TEST(FileModes, ACreatedOutputTakesNoBitTheInputLacks) {
    const ModeCase cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644}, {0400, 022, 0400}, {0666, 022, 0644},
        {0755, 022, 0644}, {0640, 077, 0600}, {0604, 0, 0604}, {0777, 0, 0666},
    };
    std::mt19937_64 rng(5);
    const auto plain = TestSupport::RandomBytes(rng, 5000);
    for (const ModeCase& c : cases) {
        TempDir dir;
        TDES des;
        des.InitialiseString("mode test");
        des.SetCipherMode(ECB);
        WriteFileBytes(dir.Path("plain"), plain);
        Umask umask(c.umask);
        ASSERT_EQ(::chmod(dir.Path("plain").c_str(), c.input), 0);
        ASSERT_EQ(des.EncryptFile(dir.Path("plain"), dir.Path("cipher")), OK);
        EXPECT_EQ(ModeOf(dir.Path("cipher")), c.created) << std::oct << "input " << c.input << ", umask " << c.umask;
        ASSERT_EQ(::chmod(dir.Path("cipher").c_str(), c.input), 0);
        ASSERT_EQ(des.DecryptFile(dir.Path("cipher"), dir.Path("again")), OK);
        EXPECT_EQ(ModeOf(dir.Path("again")), c.created) << std::oct << "input " << c.input << ", umask " << c.umask;
        ::chmod(dir.Path("again").c_str(), 0600);
        EXPECT_EQ(ReadFileBytes(dir.Path("again")), plain);
    }
}

TEST(FileModes, AnExistingOutputKeepsItsMode) {
    for (const mode_t existing : {0600, 0644, 0664}) {
        TempDir dir;
        TDES des;
        des.InitialiseString("mode test");
        des.SetCipherMode(ECB);
        Umask umask(022);
        WriteFileBytes(dir.Path("plain"), {1, 2, 3});
        ASSERT_EQ(::chmod(dir.Path("plain").c_str(), 0600), 0);
        WriteFileBytes(dir.Path("cipher"), std::vector<std::uint8_t>(100, 7));
        ASSERT_EQ(::chmod(dir.Path("cipher").c_str(), existing), 0);
        ASSERT_EQ(des.EncryptFile(dir.Path("plain"), dir.Path("cipher")), OK);
        EXPECT_EQ(ModeOf(dir.Path("cipher")), existing);
        EXPECT_EQ(ReadFileBytes(dir.Path("cipher")).size(), 8u);
    }
}

}  // namespace
