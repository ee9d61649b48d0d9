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
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/cli/hostile_user.h"
#include "tests/cli/process.h"
#include "tests/packages/runpath_origin.h"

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

// The list keeps the identity each package was installed with, and an installed package loads only
// while its file has it: a file changed or put in its place since is refused before any of its code
// runs (here a shared object with the entry points, whose constructor would leave a mark), until it
// is installed again. A line of the former layout (a name alone) loads and gets its identity.
TEST_F(VclHostHostile, AnInstalledPackageLoadsOnlyWhileItIsTheFileInstalled) {
    ASSERT_EQ(Host({"install", package_}).exit_code, 0);
    const auto identity = [&] {
        const std::string list = CliTest::ReadFile(list_);
        return list.substr(0, list.rfind(' '));
    };
    const std::string first = identity();
    EXPECT_EQ(CliTest::ReadFile(list_), first + " " + package_ + "\n");
    EXPECT_EQ(Host({"palette"}).exit_code, 0);
    EXPECT_EQ(identity(), first);  // unchanged file, unchanged line

    const std::string marker = dir_ / "constructed";
    CliTest::Options options;
    options.env.emplace("XDG_CONFIG_HOME", config_);
    options.env.emplace("VARO_PLAIN_SHARED_OBJECT_MARK", marker);
    const std::string changed = "vclhost: cannot load package " + package_ + ": it changed since it was installed (install it again to load it)\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CliTest::WriteFile(package_, CliTest::ReadFile(ENTRY_POINTS_SHARED_OBJECT_FILE));
    for (const std::vector<std::string>& command : {std::vector<std::string>{"palette"}, {"new", "TDES"}}) {
        std::vector<std::string> args{VCLHOST_BINARY};
        args.insert(args.end(), command.begin(), command.end());
        const Result r = CliTest::Run(args, options);
        EXPECT_EQ(r.exit_code, 1) << command[0];
        EXPECT_EQ(r.err.substr(0, changed.size()), changed) << command[0];
    }
    EXPECT_EQ(identity(), first);
    struct stat info {};
    EXPECT_NE(::stat(marker.c_str(), &info), 0) << "the changed file's constructor ran";

    // A new build of the package: refused until it is installed again.
    CliTest::WriteFile(package_, CliTest::ReadFile(VELPAK40_FILE));
    EXPECT_EQ(Host({"palette"}).err, changed);
    ASSERT_EQ(Host({"install", package_}).exit_code, 0);
    EXPECT_NE(identity(), first);
    EXPECT_EQ(Host({"palette"}).out, "page Crypto:\n  TDES (unit des)\n");

    // A list of the former layout (names alone) still loads, and keeps the identity from then on.
    const std::string installed = identity();
    CliTest::WriteFile(list_, package_ + "\n");
    EXPECT_EQ(Host({"palette"}).out, "page Crypto:\n  TDES (unit des)\n");
    EXPECT_EQ(CliTest::ReadFile(list_), installed + " " + package_ + "\n");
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

// A package file only the user or root could have put where it is: root's, writable by no one
// else, in a folder of root's no one else can write, whose parents are root's and writable by no
// one else unless sticky. Each case breaks one of those, for install (which tries the package in a
// child first) and describe alike; nothing is loaded.
TEST_F(VclHostHostile, APackageIsLoadedOnlyFromWhereOnlyTheUserOrRootCouldPutIt) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    const std::string package = CliTest::ReadFile(VELPAK40_FILE);
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> make;  // the package's folder, made from a new folder
        std::string reason;                                   // with "@" for the package's folder
    };
    const auto folder = [](const std::string& path, mode_t mode) {
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    };
    const auto owned_by_nobody = [&](const std::string& path) {
        EXPECT_EQ(::chown(path.c_str(), nobody.uid, nobody.gid), 0) << path;
        return path;
    };
    const std::vector<Case> cases = {
        {"in a sticky folder everyone can write", [&](const std::string& at) { return folder(at, 01777); },
         "its folder @ is writable by other users"},
        {"in a folder its group can write", [&](const std::string& at) { return folder(at, 0775); },
         "its folder @ is writable by other users"},
        {"in a folder of nobody's", [&](const std::string& at) { return owned_by_nobody(folder(at, 0755)); },
         "its folder @ belongs to another user"},
        {"in root's folder inside one everyone can write (not sticky)",
         [&](const std::string& at) { return folder(folder(at, 0777) + "/build", 0755); },
         "a parent of its folder @ is writable by other users"},
        {"in root's folder inside one of nobody's",
         [&](const std::string& at) { return folder(owned_by_nobody(folder(at, 0755)) + "/build", 0755); },
         "a parent of its folder @ belongs to another user"},
        {"a file of nobody's", [&](const std::string& at) { return folder(at, 0755); }, "it belongs to another user"},
        {"a file others can write", [&](const std::string& at) { return folder(at, 0755); }, "it is writable by other users"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = c.make(dir_ / ("case" + std::to_string(++number)));
        const std::string file = where + "/velpak40.so";
        CliTest::WriteFile(file, package);
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        if (c.reason == "it belongs to another user") {
            ASSERT_EQ(::chown(file.c_str(), nobody.uid, nobody.gid), 0);
        }
        if (c.reason == "it is writable by other users") {
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        }
        std::string reason = c.reason;
        if (const auto at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, where);
        for (const std::string command : {"install", "describe"}) {
            const Result r = Host({command, file});
            EXPECT_EQ(r.exit_code, 1) << command;
            EXPECT_EQ(r.err, "vclhost: cannot load package " + file + ": " + reason + "\n") << command;
        }
    }
    // The same file in root's own folder in the sticky one: loaded.
    const std::string shared = folder(dir_ / "shared", 01777);
    const std::string own = folder(shared + "/build", 0755) + "/velpak40.so";
    CliTest::WriteFile(own, package);
    const Result r = Host({"describe", own});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Root installs a package from its build folder in a shared folder; the folder goes (a clean), and
// nobody makes one of the same name with a shared object of their own under the package's name.
// Root's host refuses it before any of its code runs, in a trial or in the host.
TEST_F(VclHostHostile, AnInstalledPackagesNameTakenByAnotherUserIsNeverLoaded) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    const std::string shared = dir_ / "shared", build = shared + "/build", file = build + "/velpak40.so";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(build.c_str(), 0755), 0);
    CliTest::WriteFile(file, CliTest::ReadFile(VELPAK40_FILE));
    ASSERT_EQ(Host({"install", file}).exit_code, 0);
    ASSERT_EQ(Host({"palette"}).out, "page Crypto:\n  TDES (unit des)\n");

    std::filesystem::remove_all(build);
    const std::string theirs = CliTest::ReadFile(ENTRY_POINTS_SHARED_OBJECT_FILE);
    ASSERT_TRUE(AsNobody(nobody, [&] {
        if (::mkdir(build.c_str(), 0755) != 0) ::_exit(1);
        CliTest::WriteFile(file, theirs);
    }));
    const std::string marker = dir_ / "constructed";
    CliTest::Options options;
    options.env.emplace("XDG_CONFIG_HOME", config_);
    options.env.emplace("VARO_PLAIN_SHARED_OBJECT_MARK", marker);
    for (const std::string command : {"palette", "new"}) {
        std::vector<std::string> args{VCLHOST_BINARY, command};
        if (command == "new") args.push_back("TDES");
        const Result r = CliTest::Run(args, options);
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                  "vclhost: cannot load package " + file + ": it belongs to another user\n")
            << command;
    }
    struct stat info {};
    EXPECT_NE(::stat(marker.c_str(), &info), 0) << "nobody's constructor ran";
}

// A copy of velpak35 (RUNPATH $ORIGIN) that root put in a sticky shared folder, and nobody's
// libVCL35.so beside it: the host refuses the package before the loader looks beside it. Through
// root's link in that folder to a copy in root's own folder, the library is looked for beside the
// copy, not the link. In root's own folder the copy does load the library beside it (which shows
// what was at stake), and a libvcl40.so beside velpak40 is never loaded: the package binds to the
// host's own runtime.
TEST_F(VclHostHostile, ALibraryPlantedBesideAPackageIsNeverLoaded) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    const std::string velpak35 = PackageTest::WithRunpathOrigin(CliTest::ReadFile(VELPAK35_FILE), VCL35_FILE);
    const std::string velpak40 = PackageTest::WithRunpathOrigin(CliTest::ReadFile(VELPAK40_FILE), VCL40_FILE);
    ASSERT_FALSE(velpak35.empty()) << "no build folder to replace in velpak35's RUNPATH";
    ASSERT_FALSE(velpak40.empty()) << "no build folder to replace in velpak40's RUNPATH";
    const std::string planted = CliTest::ReadFile(PLAIN_SHARED_OBJECT_FILE);
    const auto run = [&](const std::string& package, const std::string& marker) {
        CliTest::Options options;
        options.env.emplace("XDG_CONFIG_HOME", config_);
        options.env.emplace("VARO_PLAIN_SHARED_OBJECT_MARK", marker);
        return CliTest::Run({VCLHOST_BINARY, "describe", package}, options);
    };
    struct stat info {};

    const std::string shared = dir_ / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    CliTest::WriteFile(shared + "/velpak35.so", velpak35);
    ASSERT_TRUE(AsNobody(nobody, [&] { CliTest::WriteFile(shared + "/libVCL35.so", planted); }));
    const Result refused = run(shared + "/velpak35.so", dir_ / "shared-mark");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "vclhost: cannot load package " + shared + "/velpak35.so: its folder " + shared +
                               " is writable by other users\n");
    EXPECT_NE(::stat((dir_ / "shared-mark").c_str(), &info), 0) << "nobody's library was loaded";

    // Root's link in the shared folder to the copy in root's own folder: the libraries come from
    // the folder the package is in, not the one its name went through.
    const std::string own = dir_ / "own";
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    CliTest::WriteFile(own + "/velpak35.so", velpak35);
    ASSERT_EQ(::symlink((own + "/velpak35.so").c_str(), (shared + "/link.so").c_str()), 0);
    const Result linked = run(shared + "/link.so", dir_ / "link-mark");
    EXPECT_EQ(linked.exit_code, 1);
    EXPECT_EQ(linked.err, "vclhost: cannot load package " + shared + "/link.so: libVCL35.so: cannot open shared object file: No such file or directory\n");
    EXPECT_NE(::stat((dir_ / "link-mark").c_str(), &info), 0) << "nobody's library beside the link was loaded";

    CliTest::WriteFile(own + "/libVCL35.so", planted);
    const Result other_runtime = run(own + "/velpak35.so", dir_ / "own-mark");
    EXPECT_EQ(other_runtime.exit_code, 1);
    EXPECT_EQ(CliTest::ReadFile(dir_ / "own-mark"), "constructed\n") << "the copy does not look beside it: the case shows nothing";

    CliTest::WriteFile(own + "/velpak40.so", velpak40);
    CliTest::WriteFile(own + "/libvcl40.so", planted);
    const Result host_runtime = run(own + "/velpak40.so", dir_ / "runtime-mark");
    EXPECT_EQ(host_runtime.exit_code, 0) << host_runtime.err;
    EXPECT_EQ(host_runtime.out.substr(0, host_runtime.out.find('\n')), "package:     velpak40");
    EXPECT_NE(::stat((dir_ / "runtime-mark").c_str(), &info), 0) << "a runtime beside the package was loaded";
}

// The name is swapped between a package and a shared object that is none, as fast as it goes,
// while the host describes it: the host loads what it checked, so the other's constructor never
// runs, and every run either describes the package, refuses the other one, or refuses the file
// for having moved between its opening and the check of its folder.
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
        else if (r.exit_code == 1 && r.err == "vclhost: cannot load package " + package_ + ": it was moved or removed while it was opened\n")
            continue;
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
