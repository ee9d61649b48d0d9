// SPDX-License-Identifier: MIT
// vdes run by root on a shared folder (sticky, world-writable, as /tmp) where `nobody` has planted
// the output, a hard link, a named pipe or a symbolic link, with the kernel's fs.protected_*
// protections off: the tool itself must hand nothing to nobody and take no orders from nobody's
// files. Each test skips (reported as skipped) where it cannot act as nobody or switch the
// protections off.
//
// VDES_TEST_BINARY, when set, names the vdes to run (a copy that an unprivileged user can run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "tests/cli/hostile_user.h"
#include "tests/cli/process.h"

namespace {

using CliTest::PrivateFolder;
using CliTest::Result;
using CliTest::RunAs;
using CliTest::SharedFolder;
using CliTest::TempDir;
namespace fs = std::filesystem;

const std::string KeyHex = "133457799BBCDFF1";
const std::string IvHex = "FEDCBA9876543210";
const std::string Plaintext = "root's secret plaintext";
constexpr const char* Planted = "planted by nobody";

std::string Binary() {
    const char* chosen = std::getenv("VDES_TEST_BINARY");
    return chosen != nullptr ? chosen : VDES_BINARY;
}

// vdes COMMAND with the test key and IV, through `timeout`: a run that would wait forever on a
// pipe ends with 124 instead of stopping the suite.
Result Vdes(const std::string& command, std::vector<std::string> args) {
    std::vector<std::string> all{"timeout", "20", Binary(), command, "--key-hex", "env:VDES_TEST_HEX", "--iv-hex", IvHex, "-q"};
    all.insert(all.end(), args.begin(), args.end());
    CliTest::Options options;
    options.env = {{"VDES_TEST_HEX", KeyHex}};
    return CliTest::Run(all, options);
}

struct stat Lstat(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) ADD_FAILURE() << "lstat " << path << ": " << std::strerror(errno);
    return info;
}

// Root's ciphertext of Plaintext, 0600, in a folder only root can enter.
std::string PrivateCiphertext(const PrivateFolder& folder, const std::string& name = "secret.des") {
    CliTest::WriteFile(folder / "plain", Plaintext);
    EXPECT_EQ(chmod((folder / "plain").c_str(), 0600), 0);
    const Result made = Vdes("encrypt", {"-i", folder / "plain", "-o", folder / name});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(chmod((folder / name).c_str(), 0600), 0);
    return folder / name;
}

bool NobodyCanRead(const CliTest::User& nobody, const std::string& path) {
    return RunAs(nobody, [&] {
        const int fd = open(path.c_str(), O_RDONLY);
        return fd >= 0 && close(fd) == 0;
    });
}

// The plaintext put where nobody made a file first: a new file of root's, 0600 as the ciphertext,
// with or without -f; nobody's file (still open here) never got a byte of it.
TEST(HostileUser, OutputMadeFirstByNobodyIsReplacedByRootsOwnFile) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    const std::string cipher = PrivateCiphertext(mine);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "-f" : "without -f");
        const SharedFolder shared;
        const std::string out = shared / "out";
        ASSERT_TRUE(RunAs(nobody, [&] {
            umask(0);
            CliTest::WriteFile(out, Planted);
            return chmod(out.c_str(), 0666) == 0;
        }));
        const int nobodys_file = open(out.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(nobodys_file, 0);

        std::vector<std::string> args{"-i", cipher, "-o", out};
        if (force) args.push_back("-f");
        const Result r = Vdes("decrypt", args);
        ASSERT_EQ(r.exit_code, 0) << r.err;

        EXPECT_EQ(CliTest::ReadFile(out), Plaintext);
        const struct stat info = Lstat(out);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_FALSE(NobodyCanRead(nobody, out));
        char old[64] = {};
        EXPECT_EQ(pread(nobodys_file, old, sizeof old, 0), static_cast<ssize_t>(std::strlen(Planted)));
        EXPECT_STREQ(old, Planted) << "nobody's file was written into";
        close(nobodys_file);
    }
}

// nobody links a root file (0644, in a folder nobody can enter) as the output: the name is
// replaced by a new file 0600 as the ciphertext, and the linked file is left as it was.
TEST(HostileUser, HardLinkToARootFileIsReplacedNotWrittenAndTakesTheInputsMode) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    const std::string cipher = PrivateCiphertext(mine);
    const TempDir open_folder;
    ASSERT_EQ(chmod(open_folder.Path().c_str(), 0755), 0);
    const std::string victim = open_folder / "victim";
    CliTest::WriteFile(victim, "root's file");
    ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
    const SharedFolder shared;
    const std::string out = shared / "out";
    ASSERT_TRUE(RunAs(nobody, [&] { return link(victim.c_str(), out.c_str()) == 0; }));

    const Result r = Vdes("decrypt", {"-i", cipher, "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    EXPECT_EQ(CliTest::ReadFile(out), Plaintext);
    const struct stat info = Lstat(out);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the mode of the file nobody chose";
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_FALSE(NobodyCanRead(nobody, out));
    EXPECT_EQ(CliTest::ReadFile(victim), "root's file");
    EXPECT_EQ(Lstat(victim).st_nlink, 1u);
}

// nobody's named pipe as the output, read by a reader or by none: refused at once, without
// opening it, so no byte goes into the pipe and the run never waits for a reader; nobody's device
// the same. A pipe root owns, named on purpose, is written.
TEST(HostileUser, NamedPipeOfAnotherUserIsNeverWritten) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    const std::string cipher = PrivateCiphertext(mine);
    for (const bool reader : {true, false}) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(reader ? "a reader" : "no reader") + (force ? ", -f" : ""));
            const SharedFolder shared;
            const std::string out = shared / "out";
            ASSERT_TRUE(RunAs(nobody, [&] { return mkfifo(out.c_str(), 0666) == 0 && chmod(out.c_str(), 0666) == 0; }));
            // The reader is here, where the test sees what it gets; nobody could be one as well.
            const int read_end = reader ? open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            ASSERT_TRUE(!reader || read_end >= 0);

            std::vector<std::string> args{"-i", cipher, "-o", out};
            if (force) args.push_back("-f");
            const Result r = Vdes("decrypt", args);
            EXPECT_EQ(r.exit_code, 3) << r.err;
            EXPECT_NE(r.err.find(out + " is a named pipe that another user owns"), std::string::npos) << r.err;
            if (reader) {
                char got[64];
                EXPECT_LE(read(read_end, got, sizeof got), 0) << "bytes went into nobody's pipe";
                close(read_end);
            }
            EXPECT_TRUE(S_ISFIFO(Lstat(out).st_mode));
        }
    }
    // A device node another user owns (one root made and gave away: nobody cannot make one).
    {
        const SharedFolder shared;
        const std::string out = shared / "null";
        if (mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            ASSERT_EQ(chown(out.c_str(), nobody.uid, nobody.gid), 0);
            const Result r = Vdes("decrypt", {"-f", "-i", cipher, "-o", out});
            EXPECT_EQ(r.exit_code, 3) << r.err;
            EXPECT_NE(r.err.find(out + " is a device that another user owns"), std::string::npos) << r.err;
        }
    }
    // Root's own pipe, named with -o.
    const std::string own = mine / "pipe";
    ASSERT_EQ(mkfifo(own.c_str(), 0600), 0);
    const int read_end = open(own.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(read_end, 0);
    const Result r = Vdes("decrypt", {"-i", cipher, "-o", own});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    char got[64] = {};
    EXPECT_EQ(read(read_end, got, sizeof got), static_cast<ssize_t>(Plaintext.size()));
    EXPECT_EQ(std::string(got), Plaintext);
    close(read_end);
}

// A symbolic link nobody planted where the output goes, to a file in a folder only root can
// enter: -f follows only a link its caller (or root) owns, so this one is refused, with -o and as
// the output of one of FILE... alike; the victim keeps its contents.
TEST(HostileUser, SymbolicLinkOfAnotherUserIsNotFollowedEvenWithForce) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    const std::string cipher = PrivateCiphertext(mine);
    const std::string victim = mine / "victim";
    struct Case {
        std::string name;
        bool many_files;
    };
    for (const Case& c : {Case{"-o OUT", false}, Case{"FILE...", true}}) {
        SCOPED_TRACE(c.name);
        CliTest::WriteFile(victim, "root's file");
        const SharedFolder shared;
        const std::string out = shared / "data.des";
        ASSERT_TRUE(RunAs(nobody, [&] { return symlink(victim.c_str(), out.c_str()) == 0; }));
        CliTest::WriteFile(shared / "data", Plaintext);  // root's, for FILE...
        const Result r = c.many_files ? Vdes("encrypt", {"-f", shared / "data"})
                                      : Vdes("decrypt", {"-f", "-i", cipher, "-o", out});
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find(out + " is a symbolic link that another user owns"), std::string::npos) << r.err;
        EXPECT_EQ(CliTest::ReadFile(victim), "root's file");
        EXPECT_TRUE(fs::is_symlink(out));
        EXPECT_EQ(shared.Entries(), (std::vector<std::string>{"data", "data.des"})) << "a temporary file was left";
    }
    // Root's own link there is followed with -f, as before: the file it points to is replaced.
    CliTest::WriteFile(victim, "root's file");
    const SharedFolder shared;
    fs::create_symlink(victim, shared / "out");
    const Result r = Vdes("decrypt", {"-f", "-i", cipher, "-o", shared / "out"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(CliTest::ReadFile(victim), Plaintext);
    EXPECT_TRUE(fs::is_symlink(shared / "out"));
}

// The inputs: FILE... takes regular files only, without following a symbolic link unless -f,
// and never one that another user owns; -i follows a link only when its caller or root owns it.
// nobody's link leads to root's ciphertext, 0644 in a folder nobody cannot enter: its plaintext
// must not appear in the shared folder.
TEST(HostileUser, InputsThroughAnotherUsersLinkOrOfOtherKindsAreRefused) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    const std::string cipher = PrivateCiphertext(mine);
    ASSERT_EQ(chmod(cipher.c_str(), 0644), 0);
    struct Case {
        std::string name;
        std::vector<std::string> args;  // LOOT is the shared folder's loot.des
        std::string says;
    };
    const Case cases[] = {
        {"FILE...", {"LOOT"}, "is a symbolic link that another user owns"},
        {"FILE... -f", {"-f", "LOOT"}, "is a symbolic link that another user owns"},
        {"-i", {"-i", "LOOT", "-o", "OUT"}, "is a symbolic link that another user owns"},
        {"-i -f", {"-f", "-i", "LOOT", "-o", "OUT"}, "is a symbolic link that another user owns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedFolder shared;
        const std::string loot = shared / "loot.des";
        ASSERT_TRUE(RunAs(nobody, [&] { return symlink(cipher.c_str(), loot.c_str()) == 0; }));
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(arg == "LOOT" ? loot : arg == "OUT" ? shared / "loot" : arg);
        const Result r = Vdes("decrypt", args);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find(loot + " " + c.says), std::string::npos) << r.err;
        EXPECT_EQ(shared.Entries(), std::vector<std::string>{"loot.des"});
    }
}

// What FILE... takes as it was named: root's own link only with -f; a device or a named pipe
// never (no /dev/null.des, no wait for a writer), while the other files go on.
TEST(HostileUser, ManyFilesTakeOnlyRegularFilesAndOwnLinksUnderForce) {
    const TempDir dir;
    CliTest::WriteFile(dir / "a", "first");
    CliTest::WriteFile(dir / "b", "second");
    fs::create_symlink(dir / "a", dir / "link");
    const Result link = Vdes("encrypt", {dir / "link"});
    EXPECT_EQ(link.exit_code, 3);
    EXPECT_NE(link.err.find(dir / "link is a symbolic link (-f follows it)"), std::string::npos) << link.err;
    EXPECT_FALSE(fs::exists(dir / "link.des"));
    const Result forced = Vdes("encrypt", {"-f", dir / "link"});
    ASSERT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(Vdes("decrypt", {"-i", dir / "link.des"}).out, "first");

    ASSERT_EQ(mkfifo((dir / "x").c_str(), 0600), 0);
    const Result mixed = Vdes("encrypt", {dir / "a", "/dev/null", dir / "x", dir / "b"});
    std::error_code ignored;
    if (fs::remove("/dev/null.des", ignored)) ADD_FAILURE() << "/dev/null.des was made";
    EXPECT_EQ(mixed.exit_code, 3) << mixed.err;
    EXPECT_NE(mixed.err.find("/dev/null is not a regular file"), std::string::npos) << mixed.err;
    EXPECT_NE(mixed.err.find(dir / "x is not a regular file"), std::string::npos) << mixed.err;
    EXPECT_EQ(Vdes("decrypt", {"-i", dir / "a.des"}).out, "first");
    EXPECT_EQ(Vdes("decrypt", {"-i", dir / "b.des"}).out, "second");
    EXPECT_FALSE(fs::exists(dir / "x.des"));
}

// A link of nobody's on the way to a file, not as its last name, leads to R, a folder of root's
// that nobody cannot enter: in the shared folder (S/out -> R), in a folder of nobody's own
// (S/d/out -> R), or reached through a link of root's (S/mine -> S/evil/sub, S/evil -> R). No path
// through one is followed, for -o (with -f too), -i and FILE..., with the kernel's protections
// off and as found: R is left as it was and nothing is read from it.
TEST(HostileUser, ALinkOfAnotherUsersOnTheWayIsNotFollowed) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    const std::string cipher = PrivateCiphertext(mine);
    const PrivateFolder root_folder;
    const std::string r = root_folder.Path();
    ASSERT_TRUE(fs::create_directory(r + "/sub"));
    CliTest::WriteFile(r + "/sub/data", "root's file");
    fs::copy_file(cipher, r + "/sub/secret.des");
    struct Case {
        std::string name;
        std::vector<std::string> args;  // S/ is the shared folder
        std::string named, link;        // the path named, and the link the message names
    };
    const Case cases[] = {
        {"-o", {"-i", cipher, "-o", "S/out/sub/data"}, "S/out/sub/data", "S/out"},
        {"-o -f", {"-f", "-i", cipher, "-o", "S/out/sub/data"}, "S/out/sub/data", "S/out"},
        {"-o, nobody's own folder", {"-i", cipher, "-o", "S/d/out/sub/data"}, "S/d/out/sub/data", "S/d/out"},
        {"-o, through root's link", {"-f", "-i", cipher, "-o", "S/mine/data"}, "S/mine/data", "S/evil"},
        {"-i", {"-i", "S/out/sub/secret.des", "-o", mine / "out"}, "S/out/sub/secret.des", "S/out"},
        {"FILE... -f", {"-f", "S/out/sub/secret.des"}, "S/out/sub/secret.des", "S/out"},
    };
    for (const bool as_found : {false, true}) {
        protections.AsFound(as_found);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (as_found ? ", fs.protected_* as found" : ", fs.protected_* at 0"));
            const SharedFolder shared;
            const auto in_shared = [&](const std::string& text) {
                return text.rfind("S/", 0) == 0 ? shared / text.substr(2) : text;
            };
            ASSERT_TRUE(RunAs(nobody, [&] {
                return symlink(r.c_str(), (shared / "out").c_str()) == 0 && mkdir((shared / "d").c_str(), 0755) == 0 &&
                       symlink(r.c_str(), (shared / "d/out").c_str()) == 0 &&
                       symlink(r.c_str(), (shared / "evil").c_str()) == 0;
            }));
            fs::create_symlink(shared / "evil/sub", shared / "mine");
            std::vector<std::string> args;
            for (const std::string& arg : c.args) args.push_back(in_shared(arg));
            const Result run = Vdes("decrypt", args);
            EXPECT_EQ(run.exit_code, 3) << run.err;
            EXPECT_NE(run.err.find(in_shared(c.named) + " goes through " + in_shared(c.link) +
                                   ", a symbolic link that another user owns: not followed"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(CliTest::ReadFile(r + "/sub/data"), "root's file");
            EXPECT_EQ(root_folder.Entries(), std::vector<std::string>{"sub"});
            std::vector<std::string> in_sub;
            for (const auto& entry : fs::directory_iterator(r + "/sub")) in_sub.push_back(entry.path().filename());
            std::sort(in_sub.begin(), in_sub.end());
            EXPECT_EQ(in_sub, (std::vector<std::string>{"data", "secret.des"}));
            EXPECT_FALSE(fs::exists(mine / "out"));
        }
    }
}

// Links that may be followed on the way: root's own in the shared folder, one of nobody's that
// only root can have put in a folder of root's no one else can write, and the links of /proc.
TEST(HostileUser, LinksOfTheCallerOrInItsOwnFoldersAreFollowedOnTheWay) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    const std::string cipher = PrivateCiphertext(mine);
    const PrivateFolder target;
    ASSERT_TRUE(fs::create_directory(target / "sub"));
    const SharedFolder shared;
    fs::create_symlink(target.Path(), shared / "own");
    fs::create_symlink(target.Path(), mine / "given");
    ASSERT_EQ(lchown((mine / "given").c_str(), nobody.uid, nobody.gid), 0);
    for (const std::string& out : {shared / "own/sub/a", mine / "given/sub/b"}) {
        SCOPED_TRACE(out);
        const Result run = Vdes("decrypt", {"-i", cipher, "-o", out});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(CliTest::ReadFile(out), Plaintext);
    }
    EXPECT_EQ(CliTest::ReadFile(target / "sub/a"), Plaintext);
    const Result proc = Vdes("decrypt", {"-i", "/proc/self/root" + cipher, "-o", mine / "via-proc"});
    ASSERT_EQ(proc.exit_code, 0) << proc.err;
    EXPECT_EQ(CliTest::ReadFile(mine / "via-proc"), Plaintext);
}

// No byte a terminal takes as a control reaches standard error, whatever the names hold.
void ExpectNoControls(const std::string& err) {
    for (const char c : err) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7f) << "a control byte in: " << err;
    }
}

// nobody's named pipe whose name retitles and clears a terminal, met by root's vdes encrypt S/*:
// refused by a message that spells the name out, and the other file goes on.
TEST(HostileUser, ControlBytesInNamesNeverReachTheTerminal) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const SharedFolder shared;
    const std::string fifo = shared / "f\033]0;owned\007\033[2J";
    ASSERT_TRUE(RunAs(nobody, [&] { return mkfifo(fifo.c_str(), 0666) == 0; }));
    CliTest::WriteFile(shared / "data", Plaintext);
    std::vector<std::string> all = shared.Entries();  // as the shell expands S/*
    for (std::string& name : all) name = shared / name;
    const Result r = Vdes("encrypt", all);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find(shared / "f\\x1b]0;owned\\x07\\x1b[2J is not a regular file"), std::string::npos) << r.err;
    ExpectNoControls(r.err);
    EXPECT_TRUE(fs::exists(shared / "data.des"));
}

// The same for every other way a name or argument reaches a message: -i, -o, a value of an
// option, a name that is not UTF-8.
TEST(HostileUser, ControlBytesInArgumentsAreSpelledOutInEveryMessage) {
    const TempDir dir;
    CliTest::WriteFile(dir / "data", Plaintext);
    const std::string odd = "x\033[2J\x9b\xe9";
    const std::string shown = "x\\x1b[2J\\x9b\\xe9";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"-i", {"-i", dir / odd}, "cannot read " + dir / shown},
        {"-o", {"-i", dir / "data", "-o", dir / (odd + "/out")}, "cannot write " + dir / shown + "/out"},
        {"FILE...", {dir / odd}, "cannot read " + dir / shown},
        {"--suffix", {"--suffix", "/" + odd, dir / "data"}, "--suffix '/" + shown + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Vdes("encrypt", c.args);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        ExpectNoControls(r.err);
    }
    const Result mode = CliTest::Run({Binary(), "encrypt", "-m", odd, "--key-hex", "env:K"}, {});
    EXPECT_EQ(mode.exit_code, 2);
    EXPECT_NE(mode.err.find("x\\x1b[2"), std::string::npos) << mode.err;
    ExpectNoControls(mode.err);
}

}  // namespace

namespace {

// vdes encrypt of PLAIN (a file) with the key or passphrase read from SOURCE (OPTION is --key-hex
// or --pass).
Result EncryptWith(const std::string& option, const std::string& source, const std::string& plain, const std::string& out) {
    std::vector<std::string> all{"timeout", "20", Binary(), "encrypt", option, source, "-q", "-i", plain, "-o", out};
    if (option == "--key-hex") all.insert(all.end(), {"--iv-hex", IvHex});
    return CliTest::Run(all, {});
}

// A key or passphrase file that nobody chose, or reached through nobody's link, in a shared
// folder: refused with exit 5 and a message naming the source, never its content, for the key and
// the passphrase alike, and no output is made. A file others can write is refused too (as ssh
// does for a private key), wherever it is.
TEST(HostileUser, KeyAndPassphraseFilesThatAnotherUserControlsAreRefused) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const std::string secret = KeyHex + "\n";
    enum class Plant {
        NobodysFile,
        NobodysLinkToRootsFile,
        NobodysLinkedFolder,
        RootsFileWorldWritable,
        RootsFileGroupWritable,
        RootsFileWorldReadable,
        RootsFileGroupReadable,
        NobodysHardLinkToAReadableFile,  // as `ln /etc/hostname S/des.key`
        NobodysHardLinkToRootsKey,
    };
    const TempDir open_folder;  // root's, 0755: a file anyone can read, as the host name's
    ASSERT_EQ(chmod(open_folder.Path().c_str(), 0755), 0);
    CliTest::WriteFile(open_folder / "hostname", KeyHex + "\n");
    ASSERT_EQ(chmod((open_folder / "hostname").c_str(), 0644), 0);
    CliTest::WriteSecretFile(open_folder / "rootkey", KeyHex + "\n");  // 0600: nobody cannot read it
    struct Case {
        std::string name;
        Plant plant;
        std::string says;
    };
    const Case cases[] = {
        {"nobody's file", Plant::NobodysFile, "is another user's, in a folder others can write"},
        {"nobody's link to root's file", Plant::NobodysLinkToRootsFile, "is a symbolic link that another user owns"},
        {"through nobody's link to root's folder", Plant::NobodysLinkedFolder, "is a symbolic link that another user owns"},
        {"root's file, 0666", Plant::RootsFileWorldWritable, "has mode 0666, open to other users: make it the owner's alone (chmod 600 "},
        {"root's file, 0620", Plant::RootsFileGroupWritable, "has mode 0620, open to other users: make it the owner's alone (chmod 600 "},
        {"root's file, 0644", Plant::RootsFileWorldReadable, "has mode 0644, open to other users: make it the owner's alone (chmod 600 "},
        {"root's file, 0640", Plant::RootsFileGroupReadable, "has mode 0640, open to other users"},
        {"nobody's link to a file anyone can read", Plant::NobodysHardLinkToAReadableFile, "has mode 0644, open to other users"},
        {"nobody's link to root's own key", Plant::NobodysHardLinkToRootsKey, "has 2 names (hard links), and another user may have made one"},
    };
    for (const std::string option : {"--key-hex", "--pass"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(option + ", " + c.name);
            const PrivateFolder mine;
            const SharedFolder shared;
            CliTest::WriteFile(mine / "key", secret);
            ASSERT_EQ(chmod((mine / "key").c_str(), 0600), 0);
            std::string named = shared / "key";
            switch (c.plant) {
            case Plant::NobodysFile:
                ASSERT_TRUE(RunAs(nobody, [&] {
                    CliTest::WriteFile(named, secret);
                    return chmod(named.c_str(), 0644) == 0;
                }));
                break;
            case Plant::NobodysLinkToRootsFile:
                ASSERT_TRUE(RunAs(nobody, [&] { return symlink((mine / "key").c_str(), named.c_str()) == 0; }));
                break;
            case Plant::NobodysLinkedFolder:
                ASSERT_TRUE(RunAs(nobody, [&] { return symlink(mine.Path().c_str(), (shared / "keys").c_str()) == 0; }));
                named = shared / "keys/key";
                break;
            case Plant::RootsFileWorldWritable:
            case Plant::RootsFileGroupWritable:
            case Plant::RootsFileWorldReadable:
            case Plant::RootsFileGroupReadable: {
                const mode_t mode = c.plant == Plant::RootsFileWorldWritable   ? 0666
                                    : c.plant == Plant::RootsFileGroupWritable ? 0620
                                    : c.plant == Plant::RootsFileWorldReadable ? 0644
                                                                               : 0640;
                CliTest::WriteFile(named, secret);
                ASSERT_EQ(chmod(named.c_str(), mode), 0);
                break;
            }
            case Plant::NobodysHardLinkToAReadableFile:
                ASSERT_TRUE(RunAs(nobody, [&] { return link((open_folder / "hostname").c_str(), named.c_str()) == 0; }));
                break;
            case Plant::NobodysHardLinkToRootsKey:
                ASSERT_TRUE(RunAs(nobody, [&] { return link((open_folder / "rootkey").c_str(), named.c_str()) == 0; }));
                break;
            }
            CliTest::WriteFile(mine / "plain", Plaintext);
            const Result r = EncryptWith(option, "file:" + named, mine / "plain", mine / "out");
            EXPECT_EQ(r.exit_code, 5) << r.err;
            EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("file:" + named + " refused"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(KeyHex), std::string::npos) << "the message shows the secret";
            EXPECT_FALSE(fs::exists(mine / "out"));
        }
    }
}

// What stays usable: root's own key file (0600) in the shared folder, root's own link there to
// it, and file:/dev/stdin; each gives the same ciphertext as the key given in the environment.
TEST(HostileUser, OwnKeyFilesAndLinksInASharedFolderAndStandardInputStillServe) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const PrivateFolder mine;
    CliTest::WriteFile(mine / "plain", Plaintext);
    ASSERT_EQ(Vdes("encrypt", {"-i", mine / "plain", "-o", mine / "expected"}).exit_code, 0);
    const std::string expected = CliTest::ReadFile(mine / "expected");
    const SharedFolder shared;
    CliTest::WriteFile(shared / "key", KeyHex + "\n");
    ASSERT_EQ(chmod((shared / "key").c_str(), 0600), 0);
    fs::create_symlink(shared / "key", shared / "link");
    ASSERT_FALSE(RunAs(nobody, [&] { return open((shared / "key").c_str(), O_WRONLY | O_CLOEXEC) >= 0; }));
    for (const std::string& source : {"file:" + shared / "key", "file:" + shared / "link"}) {
        SCOPED_TRACE(source);
        fs::remove(mine / "out");
        const Result r = EncryptWith("--key-hex", source, mine / "plain", mine / "out");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(CliTest::ReadFile(mine / "out"), expected);
    }
    std::vector<std::string> all{"timeout", "20", Binary(), "encrypt", "--key-hex", "file:/dev/stdin", "--iv-hex", IvHex,
                                 "-q", "-i", mine / "plain", "-o", mine / "stdin.out"};
    CliTest::Options options;
    options.input = KeyHex + "\n";
    const Result r = CliTest::Run(all, options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(CliTest::ReadFile(mine / "stdin.out"), expected);
}

}  // namespace
