// SPDX-License-Identifier: MIT
// EncryptFile on files whose reported size is not their content: a /proc file says 0 and may hold
// many chunks. The end is where a read returns 0, and the chunk layout is that of a file of the
// content's length. The file is the environment of a child that waits, made several chunks long.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "tests/frontends/oracle.h"
#include "tests/frontends/temp_files.h"

namespace {

using namespace FrontEndTest;

class WaitingChild {
public:
    explicit WaitingChild(const std::string& environment_entry) {
        std::string program = "sleep", seconds = "60", entry = environment_entry;
        char* argv[] = {program.data(), seconds.data(), nullptr};
        char* envp[] = {entry.data(), nullptr};
        EXPECT_EQ(posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, envp), 0);
    }
    ~WaitingChild() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::string Environ() const { return "/proc/" + std::to_string(pid_) + "/environ"; }

private:
    pid_t pid_ = -1;
};

TEST(FilesSizeless, ProcFileIsReadToItsEndInChunksOfItsContent) {
    const TempDir dir;
    for (const std::size_t length : {100u, 4095u, 4096u, 20000u}) {
        // "X=" and the closing NUL make the content length + 3 bytes long.
        const WaitingChild child("X=" + std::string(length, 'x'));
        Bytes content;
        for (int i = 0; i < 200 && content.size() != length + 3; ++i) {  // until the child has run exec
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            content = ReadFileBytes(child.Environ());
        }
        ASSERT_EQ(content.size(), length + 3);
        ASSERT_EQ(std::filesystem::file_size(child.Environ()), 0u);
        for (const Des::TCipherMode mode : {Des::CBC, Des::ECB}) {
            Des::TDES des(nullptr);
            Prepare(des, mode);
            // An output of its own each time: it takes the input's mode (0400), and only root could
            // write a second time into it.
            const std::string cipher = dir.Path("cipher-" + std::to_string(length) + "-" + std::to_string(mode));
            ASSERT_EQ(des.EncryptFile(child.Environ(), cipher), Des::OK);
            EXPECT_EQ(ReadFileBytes(cipher), OpenSsl(mode).Encrypt(Pkcs7Pad(content))) << length;
        }
    }
}

// An empty regular file is still refused as a ciphertext before the output is created: it is read
// to be sure, and the read finds nothing.
TEST(FilesSizeless, EmptyCiphertextIsReadThenRefusedBeforeTheOutputIsCreated) {
    const TempDir dir;
    WriteFileBytes(dir.Path("empty"), {});
    Des::TDES des(nullptr);
    Prepare(des, Des::CBC);
    EXPECT_EQ(des.DecryptFile(dir.Path("empty"), dir.Path("out")), Des::BAD_CIPHERTEXT);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out")));
}

}  // namespace
