// SPDX-License-Identifier: MIT
// A file that takes its name only when whole, with an unnamed and with a named temporary file:
// what it replaces, what it leaves alone, and what it does when its temporary name is taken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/process.h"
#include "tools/common/whole_file.h"

namespace {

using CliTest::TempDir;
using Tools::WholeFile;
using Tools::WholeFileError;
namespace fs = std::filesystem;

struct Folder {
    explicit Folder(const TempDir& dir) : fd(open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() { close(fd); }
    int fd;
};

void Put(const WholeFile& file, const std::string& data) {
    ASSERT_EQ(write(file.Fd(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

std::vector<std::string> Told;
void Hook(int folder, const char* name) noexcept { Told.push_back(folder < 0 ? "-" : name); }

TEST(WholeFile, TakesTheNameOnlyAtCommitAndLeavesNothingElse) {
    for (const bool unnamed : {true, false}) {
        for (const auto place : {WholeFile::Place::Replace, WholeFile::Place::OnlyWhereNone}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + (place == WholeFile::Place::Replace ? ", replace" : ", only where none"));
            const TempDir dir;
            const Folder folder(dir);
            {
                WholeFile file(folder.fd, "new", 0600, unnamed);
                Put(file, "data");
                EXPECT_FALSE(fs::exists(dir / "new"));
                file.Commit(place, WholeFile::Sync::DataAndFolder);
            }
            EXPECT_EQ(CliTest::ReadFile(dir / "new"), "data");
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"new"});

            {
                WholeFile file(folder.fd, "new", 0600, unnamed);
                Put(file, "second");
                if (place == WholeFile::Place::Replace) {
                    file.Commit(place, WholeFile::Sync::Data);
                } else {
                    try {
                        file.Commit(place, WholeFile::Sync::None);
                        ADD_FAILURE() << "an existing file was replaced";
                    } catch (const WholeFileError& error) {
                        EXPECT_EQ(error.What(), WholeFileError::Kind::Exists);
                    }
                }
            }
            EXPECT_EQ(CliTest::ReadFile(dir / "new"), place == WholeFile::Place::Replace ? "second" : "data");
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"new"}) << "a temporary file was left";

            { WholeFile dropped(folder.fd, "new", 0600, unnamed); Put(dropped, "never"); }
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"new"});
        }
    }
}

// A named temporary file replaced by a link or another file meanwhile: Commit refuses, the name
// keeps its file, and neither what the link leads to nor the substitute is touched or removed.
TEST(WholeFile, ASwappedTemporaryNameIsRefusedAndLeftAlone) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "a symbolic link" : "another file");
        const TempDir dir;
        const Folder folder(dir);
        CliTest::WriteFile(dir / "out", "old");
        CliTest::WriteFile(dir / "victim", "victim contents");
        Told.clear();
        WholeFile file(folder.fd, "out", 0600, false, Hook);
        ASSERT_EQ(Told, std::vector<std::string>{file.TemporaryName()});
        const std::string temporary = dir / file.TemporaryName();
        Put(file, "secret");
        fs::remove(temporary);
        if (symbolic)
            fs::create_symlink(dir / "victim", temporary);
        else
            CliTest::WriteFile(temporary, "planted");
        try {
            file.Commit(WholeFile::Place::Replace, WholeFile::Sync::None);
            ADD_FAILURE() << "Commit succeeded";
        } catch (const WholeFileError& error) {
            EXPECT_EQ(error.What(), WholeFileError::Kind::TemporaryReplaced);
        }
        EXPECT_EQ(Told.back(), "-");
        EXPECT_EQ(CliTest::ReadFile(dir / "out"), "old");
        EXPECT_EQ(CliTest::ReadFile(dir / "victim"), "victim contents");
        EXPECT_TRUE(fs::is_symlink(temporary) || fs::exists(temporary)) << "the substitute was removed";
    }
}

// The new file's mode is the one asked for, less the umask, however the file is made.
TEST(WholeFile, ModeIsTheOneAskedLessTheUmask) {
    const mode_t mask = umask(022);
    for (const bool unnamed : {true, false}) {
        const TempDir dir;
        const Folder folder(dir);
        WholeFile file(folder.fd, "f", 0666, unnamed);
        file.Commit(WholeFile::Place::Replace, WholeFile::Sync::None);
        struct stat info {};
        ASSERT_EQ(stat((dir / "f").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << (unnamed ? "unnamed" : "named");
    }
    umask(mask);
}

}  // namespace
