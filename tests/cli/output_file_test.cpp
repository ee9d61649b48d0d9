// SPDX-License-Identifier: MIT
// OutputFile with a named temporary file, as on file systems without O_TMPFILE: the checks that
// keep a swapped temporary name from replacing the target, and names at the longest.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/cli/process.h"
#include "tools/vdes/files/input_file.h"
#include "tools/vdes/files/output_file.h"
#include "tools/vdes/process/failure.h"

namespace {

using CliTest::TempDir;
namespace fs = std::filesystem;

constexpr Vdes::OutputChoices Named{nullptr, false, false};

void Put(const Vdes::OutputFile& out, const std::string& data) {
    ASSERT_EQ(write(out.Fd(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

TEST(OutputFileNamed, CommitReplacesTheTargetAndLeavesNoTemporaryName) {
    const TempDir dir;
    for (const std::string& name : {std::string("out"), std::string(255, 'n')}) {
        CliTest::WriteFile(dir / name, "old");
        Vdes::OutputFile out(dir / name, Named);
        ASSERT_FALSE(out.TempName().empty());
        EXPECT_LE(out.TempName().size(), 255u);
        EXPECT_TRUE(fs::exists(dir / out.TempName()));
        Put(out, "new");
        out.Commit();
        EXPECT_EQ(CliTest::ReadFile(dir / name), "new");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
        fs::remove(dir / name);
    }
}

// Whatever takes the temporary name's place while the data is written, Commit refuses (exit 3),
// the target keeps its contents and nothing the substitute points to is touched.
TEST(OutputFileNamed, SwappedTemporaryNameIsRefusedAndNothingReplaced) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "a symbolic link" : "another file");
        const TempDir dir;
        CliTest::WriteFile(dir / "out", "old");
        CliTest::WriteFile(dir / "victim", "victim contents");
        Vdes::OutputFile out(dir / "out", Named);
        Put(out, "secret");
        const std::string temp = dir / out.TempName();
        fs::remove(temp);
        if (symbolic)
            fs::create_symlink(dir / "victim", temp);
        else
            CliTest::WriteFile(temp, "planted");
        try {
            out.Commit();
            ADD_FAILURE() << "Commit succeeded";
        } catch (const Vdes::Failure& failure) {
            EXPECT_EQ(failure.Code(), Vdes::ExitIo);
            EXPECT_NE(std::string(failure.what()).find(dir / "out"), std::string::npos) << failure.what();
        }
        EXPECT_EQ(CliTest::ReadFile(dir / "out"), "old");
        EXPECT_EQ(CliTest::ReadFile(dir / "victim"), "victim contents");
    }
}

// An output to be kept (FILE... without -f) is refused when it exists at the start, and a file
// that takes its name while the data is written is left as it is, with an unnamed or a named
// temporary file alike.
TEST(OutputFileKept, ExistingOrAppearingFileIsNeverReplaced) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        const TempDir dir;
        const Vdes::OutputChoices kept{nullptr, false, unnamed, true};
        CliTest::WriteFile(dir / "there", "old");
        EXPECT_THROW(Vdes::OutputFile(dir / "there", kept), Vdes::Failure);
        EXPECT_EQ(CliTest::ReadFile(dir / "there"), "old");

        Vdes::OutputFile out(dir / "out", kept);
        Put(out, "secret");
        CliTest::WriteFile(dir / "out", "planted");
        try {
            out.Commit();
            ADD_FAILURE() << "Commit replaced a file that appeared meanwhile";
        } catch (const Vdes::Failure& failure) {
            EXPECT_EQ(failure.Code(), Vdes::ExitIo);
            EXPECT_NE(std::string(failure.what()).find(dir / "out" + " already exists"), std::string::npos) << failure.what();
        }
        EXPECT_EQ(CliTest::ReadFile(dir / "out"), "planted");

        Vdes::OutputFile fresh(dir / "new", kept);
        Put(fresh, "data");
        fresh.Commit();
        EXPECT_EQ(CliTest::ReadFile(dir / "new"), "data");
    }
}

TEST(OutputFileNamed, DiscardedWithoutCommitLeavesTheTargetAlone) {
    const TempDir dir;
    CliTest::WriteFile(dir / "out", "old");
    {
        Vdes::OutputFile out(dir / "out", Named);
        Put(out, "partial");
    }
    EXPECT_EQ(CliTest::ReadFile(dir / "out"), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A refused output leaves no descriptor open: a run over many files, each refused, must not
// run out of them before the files it can write.
TEST(OutputFileRefused, LeavesNoDescriptorOpen) {
    const TempDir dir;
    CliTest::WriteFile(dir / "there", "old");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "there", dir / "link");
    const struct {
        std::string name;
        Vdes::OutputChoices choices;
    } cases[] = {
        {"there", {nullptr, false, true, true}},  // exists and is to be kept
        {"folder", {}},                           // a directory
        {"link", {}},                             // a symbolic link without force
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = OpenDescriptors();
        EXPECT_THROW(Vdes::OutputFile(dir / c.name, c.choices), Vdes::Failure);
        EXPECT_EQ(OpenDescriptors(), before);
    }
    EXPECT_EQ(CliTest::ReadFile(dir / "there"), "old");
}

}  // namespace
