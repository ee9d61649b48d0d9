// SPDX-License-Identifier: MIT
// vclhost40 against a hostile local user: its package list in folders or files someone else
// controls, links, FIFOs and control bytes in the list, and a package name swapped between the
// check and the load. The cases against another user run as root against `nobody` in a sticky
// world-writable folder, with the kernel's fs.protected_* protections off for their length (so
// that what holds is the host's own doing); they are skipped where the test is not root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/cli/hostile_user.h"
#include "tests/cli/process.h"

namespace {

using CliTest::Result;

// Runs `what` in a child process as `nobody`; true when it returned.
bool AsNobody(const CliTest::User& nobody, const std::function<void()>& what) {
    return CliTest::RunAs(nobody, [&] {
        what();
        return true;
    });
}

class VclHostHostile : public ::testing::Test {
protected:
    VclHostHostile() : config_(dir_ / "config"), package_(dir_ / "velpak40.so"), list_(config_ + "/vclhost/vcl40.packages") {
        CliTest::WriteFile(package_, CliTest::ReadFile(VELPAK40_FILE));
    }
    Result Host(std::vector<std::string> args, const std::string& config) const {
        args.insert(args.begin(), VCLHOST_BINARY);
        CliTest::Options options;
        options.env.emplace("XDG_CONFIG_HOME", config);
        return CliTest::Run(args, options);
    }
    Result Host(const std::vector<std::string>& args) const { return Host(args, config_); }
    void MakeListFolder() const {
        ASSERT_EQ(::mkdir(config_.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((config_ + "/vclhost").c_str(), 0700), 0);
    }

    CliTest::TempDir dir_;
    const std::string config_, package_, list_;
};

// As ssh takes its files: the list only as a regular file of the user's, writable by no one else.
TEST_F(VclHostHostile, AListThatIsALinkAFifoOrWritableByOthersIsRefused) {
    MakeListFolder();
    CliTest::WriteFile(dir_ / "secret", "/not/a/package/but/a/secret\n");
    ASSERT_EQ(::symlink((dir_ / "secret").c_str(), list_.c_str()), 0);
    for (const auto& command : {std::vector<std::string>{"install", package_}, std::vector<std::string>{"palette"}}) {
        const Result r = Host(command);
        EXPECT_EQ(r.exit_code, 1) << command[0];
        EXPECT_EQ(r.err, "vclhost: cannot use " + list_ + ": it is a symbolic link\n") << command[0];
    }
    EXPECT_EQ(CliTest::ReadFile(dir_ / "secret"), "/not/a/package/but/a/secret\n");

    // A FIFO: refused at once, not waited on.
    ASSERT_EQ(::unlink(list_.c_str()), 0);
    ASSERT_EQ(::mkfifo(list_.c_str(), 0600), 0);
    for (const auto& command : {std::vector<std::string>{"install", package_}, std::vector<std::string>{"palette"}}) {
        const Result r = Host(command);
        EXPECT_EQ(r.exit_code, 1) << command[0];
        EXPECT_EQ(r.err, "vclhost: cannot use " + list_ + ": not a regular file\n") << command[0];
    }

    // Writable by others: the list, then its folder.
    ASSERT_EQ(::unlink(list_.c_str()), 0);
    ASSERT_EQ(Host({"install", package_}).exit_code, 0);
    ASSERT_EQ(::chmod(list_.c_str(), 0622), 0);
    EXPECT_EQ(Host({"palette"}).err, "vclhost: cannot use " + list_ + ": it is writable by other users\n");
    ASSERT_EQ(::chmod(list_.c_str(), 0600), 0);
    ASSERT_EQ(::chmod((config_ + "/vclhost").c_str(), 0777), 0);
    EXPECT_EQ(Host({"palette"}).err, "vclhost: cannot use " + config_ + "/vclhost: the folder is writable by other users\n");
    ASSERT_EQ(::chmod((config_ + "/vclhost").c_str(), 0700), 0);
    EXPECT_EQ(Host({"palette"}).exit_code, 0);
}

// Lines that name no package are reported with their number, control bytes spelled out; a
// package name with control bytes is printed the same way.
TEST_F(VclHostHostile, ListLinesAndNamesArePrintedWithoutTheirControlBytes) {
    MakeListFolder();
    const std::string odd = dir_ / "a\x1b]0;owned\x07\xc2\x9b.so";
    CliTest::WriteFile(odd, CliTest::ReadFile(VELPAK40_FILE));
    const Result installed = Host({"install", odd});
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
    const std::string shown = dir_ / "a\\x1b]0;owned\\x07\\xc2\\x9b.so";
    EXPECT_EQ(installed.out.substr(0, installed.out.find('\n')), "installed " + shown);
    ASSERT_EQ(::unlink(odd.c_str()), 0);
    CliTest::WriteFile(list_, CliTest::ReadFile(list_) + "relative.so\n\x1b[2J\n");
    const Result r = Host({"palette"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "vclhost: " + list_ + ", line 2: not a package entry: relative.so\n" +
                         "vclhost: " + list_ + ", line 3: not a package entry: \\x1b[2J\n" +
                         "vclhost: cannot load package " + shown + ": No such file or directory\n");
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

// The list keeps the identity each package loaded with; a changed file is tried again and its new
// identity recorded.
TEST_F(VclHostHostile, TheListKeepsTheIdentityOfEachPackageAsItLoaded) {
    ASSERT_EQ(Host({"install", package_}).exit_code, 0);
    const auto identity = [&] {
        const std::string list = CliTest::ReadFile(list_);
        return list.substr(0, list.rfind(' '));
    };
    const std::string first = identity();
    EXPECT_EQ(CliTest::ReadFile(list_), first + " " + package_ + "\n");
    EXPECT_EQ(Host({"palette"}).exit_code, 0);
    EXPECT_EQ(identity(), first);  // unchanged file, unchanged line
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CliTest::WriteFile(package_, CliTest::ReadFile(VELPAK40_FILE));  // new times
    EXPECT_EQ(Host({"palette"}).exit_code, 0);
    EXPECT_NE(identity(), first);
    // A list of the former layout (names alone) still loads.
    CliTest::WriteFile(list_, package_ + "\n");
    EXPECT_EQ(Host({"palette"}).out, "page Crypto:\n  TDES (unit des)\n");
}

// Root's list in a folder that `nobody` controls, in a sticky world-writable folder: refused,
// whatever the folder holds (here a link to a root file in a private folder).
TEST_F(VclHostHostile, RootRefusesAListFolderAnotherUserControls) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    const std::string shared = dir_ / "shared", hidden = dir_ / "hidden";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(hidden.c_str(), 0700), 0);
    CliTest::WriteFile(hidden + "/secret", "/root/only/secret\n");
    ASSERT_EQ(::chmod((hidden + "/secret").c_str(), 0644), 0);
    const std::string config = shared + "/config";
    ASSERT_TRUE(AsNobody(nobody, [&] {
        if (::mkdir(config.c_str(), 0755) != 0 || ::mkdir((config + "/vclhost").c_str(), 0755) != 0 ||
            ::symlink((hidden + "/secret").c_str(), (config + "/vclhost/vcl40.packages").c_str()) != 0)
            ::_exit(1);
    }));
    for (const auto& command : {std::vector<std::string>{"install", package_}, std::vector<std::string>{"palette"}}) {
        const Result r = Host(command, config);
        EXPECT_EQ(r.exit_code, 1) << command[0];
        EXPECT_EQ(r.err, "vclhost: cannot use " + config + "/vclhost: the folder belongs to another user\n") << command[0];
    }
    // Root's own folder inside one that nobody owns: nobody could put another in its place.
    const std::string config2 = shared + "/config2";
    ASSERT_TRUE(AsNobody(nobody, [&] {
        if (::mkdir(config2.c_str(), 0755) != 0) ::_exit(1);
    }));
    ASSERT_EQ(::mkdir((config2 + "/vclhost").c_str(), 0700), 0);
    const Result r = Host({"install", package_}, config2);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "vclhost: cannot use " + config2 + "/vclhost: a parent folder belongs to another user\n");
    // Nothing that nobody can read holds the secret.
    struct stat info {};
    EXPECT_NE(::stat((config2 + "/vclhost/vcl40.packages").c_str(), &info), 0);
    // Root's folder in the sticky folder itself is root's: it works.
    const Result ok = Host({"install", package_}, shared + "/root-config");
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
}

// What the host writes (bitmaps, resources) in a sticky world-writable folder where `nobody`
// prepared the names: a link, a file of nobody's, a hard link to a root file, a FIFO nobody reads.
// Links and files are replaced by root's own file, never written through; the FIFO is refused
// without waiting; /dev/null and root's own link, named on purpose, are written into.
TEST_F(VclHostHostile, OutputsInASharedFolderAreNeverWrittenThroughAnotherUsersName) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    const std::string shared = dir_ / "shared", victim = dir_ / "victim";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    CliTest::WriteFile(victim, "root's file\n");
    ASSERT_TRUE(AsNobody(nobody, [&] {
        const int file = ::open((shared + "/file.png").c_str(), O_WRONLY | O_CREAT, 0666);
        if (file < 0 || ::fchmod(file, 0666) != 0 || ::symlink(victim.c_str(), (shared + "/link.png").c_str()) != 0 ||
            ::mkfifo((shared + "/fifo.png").c_str(), 0666) != 0)
            ::_exit(1);
        ::close(file);
    }));
    ASSERT_EQ(::link(victim.c_str(), (shared + "/hard.png").c_str()), 0);  // as nobody could, were protected_hardlinks 0
    for (const std::string name : {"file.png", "link.png", "hard.png"}) {
        const Result r = Host({"bitmap", package_, "TDES", shared + "/" + name}, config_);
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        struct stat info {};
        ASSERT_EQ(::lstat((shared + "/" + name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_uid, 0u) << name;
        EXPECT_EQ(info.st_nlink, 1u) << name;
        EXPECT_EQ(CliTest::ReadFile(shared + "/" + name).substr(1, 3), "PNG") << name;
    }
    EXPECT_EQ(CliTest::ReadFile(victim), "root's file\n");
    const Result fifo = Host({"bitmap", package_, "TDES", shared + "/fifo.png"}, config_);
    EXPECT_EQ(fifo.exit_code, 1);
    EXPECT_EQ(fifo.err, "vclhost: cannot write " + shared + "/fifo.png: a FIFO of another user's\n");
    const Result null = Host({"resource", package_, "BITMAP", "TDES", "/dev/null"}, config_);
    EXPECT_EQ(null.exit_code, 0) << null.err;
    // Root's own link in root's own folder is followed.
    const std::string own = dir_ / "own.bmp", target = dir_ / "target.bmp";
    CliTest::WriteFile(target, "old");
    ASSERT_EQ(::symlink(target.c_str(), own.c_str()), 0);
    EXPECT_EQ(Host({"resource", package_, "BITMAP", "TDES", own}, config_).exit_code, 0);
    EXPECT_EQ(CliTest::ReadFile(target).substr(0, 2), "BM");
}

// The name is swapped between a package and a shared object that is none, as fast as it goes,
// while the host describes it: the host loads what it checked, so the other's constructor never
// runs, and every run either describes the package or refuses the other one.
TEST_F(VclHostHostile, ANameSwappedAfterTheCheckIsNeverLoaded) {
    const std::string plain = dir_ / "plain.so", marker = dir_ / "constructed";
    CliTest::WriteFile(plain, CliTest::ReadFile(PLAIN_SHARED_OBJECT_FILE));
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, package_.c_str(), AT_FDCWD, plain.c_str(), RENAME_EXCHANGE);
    });
    int described = 0, refused = 0;
    CliTest::Options options;
    options.env.emplace("XDG_CONFIG_HOME", config_);
    options.env.emplace("VARO_PLAIN_SHARED_OBJECT_MARK", marker);
    for (int i = 0; i < 300; ++i) {
        const Result r = CliTest::Run({VCLHOST_BINARY, "describe", package_}, options);
        if (r.exit_code == 0 && r.out.rfind("package:     velpak40\n", 0) == 0) ++described;
        else if (r.exit_code == 1 && r.err == "vclhost: cannot load package " + package_ + ": not a package (it exports no Initialize)\n")
            ++refused;
        else
            ADD_FAILURE() << "exit " << r.exit_code << "\n" << r.out << r.err;
    }
    stop = true;
    swapper.join();
    EXPECT_GT(described, 0);
    EXPECT_GT(refused, 0);
    struct stat info {};
    EXPECT_NE(::stat(marker.c_str(), &info), 0) << "the other shared object's constructor ran";
}

// What the check cannot promise: a shared object that exports the entry points passes it, and
// its constructor runs when it is loaded (here in the trial process, which then refuses it).
TEST_F(VclHostHostile, ASharedObjectWithTheEntryPointsRunsOnlyInTheTrial) {
    const std::string marker = dir_ / "constructed";
    CliTest::Options options;
    options.env.emplace("XDG_CONFIG_HOME", config_);
    options.env.emplace("VARO_PLAIN_SHARED_OBJECT_MARK", marker);
    const Result r = CliTest::Run({VCLHOST_BINARY, "describe", ENTRY_POINTS_SHARED_OBJECT_FILE}, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string("vclhost: cannot load package ") + ENTRY_POINTS_SHARED_OBJECT_FILE +
                         ": not a package (it has no package information)\n");
    EXPECT_EQ(CliTest::ReadFile(marker), "constructed\n");  // once: in the trial, never in the host
}

}  // namespace
