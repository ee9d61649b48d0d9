// SPDX-License-Identifier: MIT
// vclhost40 as a person uses it: installing packages into its list, the palette of all of them,
// new components and forms read and written back, bitmaps, and the errors with their exit status
// (1 for a failure, 2 for wrong usage). Each test has its own configuration folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/cli/process.h"
#include "vcl/bitmap.h"

namespace {

using CliTest::Result;

class VclHost : public ::testing::Test {
protected:
    VclHost() : config_(dir_ / "config"), package_(dir_ / "velpak40.so"), list_(config_ + "/vclhost/vcl40.packages") {
        CliTest::WriteFile(package_, CliTest::ReadFile(VELPAK40_FILE));
    }

    Result Host(std::vector<std::string> args, CliTest::Options options = {}) const {
        args.insert(args.begin(), VCLHOST_BINARY);
        options.env.emplace("XDG_CONFIG_HOME", config_);
        return CliTest::Run(args, options);
    }
    // Runs and expects success with nothing on standard error.
    std::string Ok(const std::vector<std::string>& args) const {
        const Result r = Host(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }

    CliTest::TempDir dir_;
    const std::string config_, package_, list_;
};

// The list's line for an installed file: its identity as it loaded, then its name.
std::string ListLine(const std::string& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    const auto ns = [](const timespec& t) { return std::to_string(static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec); };
    return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
           ns(info.st_mtim) + " " + ns(info.st_ctim) + " " + file + "\n";
}

const std::string kNewForm = "object DES1: TDES\n  CipherMode = CBC\n  StringMode = smEncode\nend\n";

TEST_F(VclHost, InstallPaletteNewLoadSaveUninstall) {
    const std::string palette = "page Crypto:\n  TDES (unit des)\n";
    EXPECT_EQ(Ok({"palette"}), "no packages installed\n");
    EXPECT_EQ(Ok({"install", package_}), "installed " + package_ + "\n" + palette);
    EXPECT_EQ(CliTest::ReadFile(list_), ListLine(package_));
    // The same file under another spelling of its name is the same package.
    EXPECT_EQ(Ok({"install", dir_.Path() + "/./x/../velpak40.so"}), "already installed: " + package_ + "\n" + palette);
    EXPECT_EQ(CliTest::ReadFile(list_), ListLine(package_));
    EXPECT_EQ(Ok({"palette"}), palette);

    // new finds the class among the installed packages, or in the package named.
    EXPECT_EQ(Ok({"new", "TDES", "DES1"}), kNewForm);
    EXPECT_EQ(Ok({"new", package_, "tdes", "DES1"}), kNewForm);
    EXPECT_EQ(Ok({"new", "TDES"}), "object TDES\n  CipherMode = CBC\n  StringMode = smEncode\nend\n");

    // A form edited by hand, in its own layout, is read and written back in the host's.
    CliTest::WriteFile(dir_ / "form.txt", "object DES1 : tdes\n\tciphermode = ofb   StringMode = smNormal\nEND\n");
    EXPECT_EQ(Ok({"load", dir_ / "form.txt"}),
              "DES1: TDES (unit des)\n  Name = 'DES1'\n  Tag = 0\n  CipherMode = OFB\n  StringMode = smNormal\n");
    const std::string saved = "object DES1: TDES\n  CipherMode = OFB\n  StringMode = smNormal\nend\n";
    EXPECT_EQ(Ok({"save", dir_ / "form.txt"}), saved);
    EXPECT_EQ(Ok({"save", package_, dir_ / "form.txt"}), saved);
    CliTest::Options from_stdin;
    from_stdin.input = saved;
    EXPECT_EQ(Host({"save", "-"}, from_stdin).out, saved);

    EXPECT_EQ(Ok({"uninstall", package_}), "uninstalled " + package_ + "\n");
    EXPECT_EQ(CliTest::ReadFile(list_), "");
    EXPECT_EQ(Ok({"palette"}), "no packages installed\n");
    const Result again = Host({"uninstall", package_});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "vclhost: " + package_ + " is not installed (see " + list_ + ")\n");
}

// A package by its name is the one installed with the host, beside its runtime package (the
// build's packages folder here, lib/varo-des/ of a prefix); a file of that name in the current
// folder comes first, and a name found nowhere says where it was looked for.
TEST_F(VclHost, APackageByItsNameIsTheOneInstalledWithTheHost) {
    const auto in_folder = [this](std::vector<std::string> args) {
        args.insert(args.begin(), {"sh", "-c", "cd \"$0\" && exec \"$@\"", dir_.Path(), VCLHOST_BINARY});
        CliTest::Options options;
        options.env.emplace("XDG_CONFIG_HOME", config_);
        return CliTest::Run(args, options);
    };
    const std::string installed = VELPAK40_FILE;
    const std::string folder = installed.substr(0, installed.find_last_of('/'));
    const std::string palette = "page Crypto:\n  TDES (unit des)\n";
    Result r = in_folder({"install", "velpak40"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "installed " + installed + "\n" + palette);
    EXPECT_EQ(CliTest::ReadFile(list_), ListLine(installed));
    r = in_folder({"describe", "velpak40"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("package:     velpak40\n", 0), 0u) << r.out;
    r = in_folder({"uninstall", "velpak40"});
    EXPECT_EQ(r.out, "uninstalled " + installed + "\n") << r.err;

    // velpak40.so is in the current folder (the fixture's copy): that file, as before.
    r = in_folder({"install", "velpak40.so"});
    EXPECT_EQ(r.out, "installed " + package_ + "\n" + palette) << r.err;
    EXPECT_EQ(CliTest::ReadFile(list_), ListLine(package_));

    for (const char* command : {"install", "describe"}) {
        r = in_folder({command, "velpak99"});
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_EQ(r.err, "vclhost: no package velpak99: no file of that name here, nor " + folder +
                             "/velpak99.so among the packages of this host\n")
            << command;
    }
}

// describe shows the version resource of velpak35 with the project's version and the texts it
// holds (the keys it leaves empty are left out); velpak40 has none.
TEST_F(VclHost, DescribeShowsTheVersionAndItsTexts) {
    const Result r = CliTest::Run({VCLHOST35_BINARY, "describe", VELPAK35_FILE});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string four_parts = std::string(VCLHOST_VERSION) + ".0.0";
    const std::string version = "version:     file " + four_parts + ", product " + four_parts + "\n"
                                "  CompanyName = 'The Varo DES contributors'\n"
                                "  FileDescription = 'Varo DES: the DES component TDES for hosts on VCL35'\n"
                                "  FileVersion = '" + four_parts + "'\n"
                                "  InternalName = 'velpak35'\n"
                                "  LegalCopyright = 'Copyright (c) 2026 The Varo DES contributors, MIT licence'\n"
                                "  OriginalFilename = 'velpak35.so'\n"
                                "  ProductName = 'Varo DES'\n"
                                "  ProductVersion = '" VCLHOST_VERSION "'\n";
    EXPECT_NE(r.out.find("\n" + version), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - version.size()), version) << "the version comes last";
    EXPECT_EQ(Ok({"describe", package_}).find("version:"), std::string::npos);
}

// Installs at the same moment each keep their change: the list is changed under a lock.
TEST_F(VclHost, ConcurrentInstallsLoseNothing) {
    std::vector<std::string> copies;
    for (int i = 0; i < 8; ++i) {
        copies.push_back(dir_ / ("copy" + std::to_string(i) + ".so"));
        CliTest::WriteFile(copies.back(), CliTest::ReadFile(VELPAK40_FILE));
    }
    std::vector<std::unique_ptr<CliTest::Process>> running;
    CliTest::Options options;
    options.env.emplace("XDG_CONFIG_HOME", config_);
    for (const std::string& copy : copies)
        running.push_back(std::make_unique<CliTest::Process>(std::vector<std::string>{VCLHOST_BINARY, "install", copy}, options));
    for (auto& p : running) EXPECT_EQ(p->Wait().exit_code, 0);
    std::string list = CliTest::ReadFile(list_);
    for (const std::string& copy : copies) EXPECT_NE(list.find(ListLine(copy)), std::string::npos) << copy;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 8);
    struct stat info {};
    ASSERT_EQ(::stat((config_ + "/vclhost").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(VclHost, TheListLivesInHomeConfigWithoutXdgConfigHome) {
    CliTest::Options options;
    options.env.emplace("HOME", dir_ / "home");
    options.unset_env.push_back("XDG_CONFIG_HOME");
    const Result r = CliTest::Run({VCLHOST_BINARY, "install", package_}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(CliTest::ReadFile(dir_ / "home/.config/vclhost/vcl40.packages"), ListLine(package_));
}

TEST_F(VclHost, FailuresNameTheFileAndTheReason) {
    CliTest::WriteFile(dir_ / "bad.txt", "object DES1: TDES\n  CipherMode = CTR\nend\n");
    CliTest::WriteFile(dir_ / "huge.txt", std::string(9 << 20, ' '));
    CliTest::WriteFile(dir_ / "cut.so", CliTest::ReadFile(VELPAK40_FILE).substr(0, 4096));
    ASSERT_EQ(Host({"install", package_}).exit_code, 0);
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string err;  // the start of standard error
    } cases[] = {
        {{"new", "TDES", "has space"}, 1, "vclhost: 'has space' is not a valid component name\n"},
        {{"new", "TDES", "1bad"}, 1, "vclhost: '1bad' is not a valid component name\n"},
        {{"new", "TLabel"}, 1, "vclhost: class TLabel not found in the installed packages\n"},
        {{"load", dir_ / "missing.txt"}, 1, "vclhost: cannot open " + (dir_ / "missing.txt") + ": No such file or directory\n"},
        {{"load", dir_.Path()}, 1, "vclhost: cannot read " + dir_.Path() + ": Is a directory\n"},
        {{"load", dir_ / "huge.txt"}, 1, "vclhost: " + (dir_ / "huge.txt") + ": form text longer than the limit of 8388608 bytes\n"},
        {{"load", dir_ / "bad.txt"}, 1,
         "vclhost: " + (dir_ / "bad.txt") + ": line 2: invalid enumeration name 'CTR' for type TCipherMode\n"},
        {{"install", dir_ / "cut.so"}, 1, "vclhost: cannot load package " + (dir_ / "cut.so") + ": the file is truncated ("},
        {{"install", dir_ / "none.so"}, 1,
         "vclhost: cannot load package " + (dir_ / "none.so") + ": No such file or directory\n"},
        {{"install", VELPAK35_FILE}, 1, std::string("vclhost: cannot load package ") + VELPAK35_FILE +
                                            ": package velpak35 requires the runtime package VCL35, but this host runs on vcl40\n"},
        {{"bitmap", package_, "TDES", dir_ / "no/such/folder.bmp"}, 1,
         "vclhost: cannot create " + (dir_ / "no/such/folder.bmp") + ": No such file or directory\n"},
        {{"bitmap", package_, "TDES", dir_ / "no/such/folder.png"}, 1,
         "vclhost: cannot create " + (dir_ / "no/such/folder.png") + ": No such file or directory\n"},
        {{"bitmap", package_, "NOPE", dir_ / "x.png"}, 1, "vclhost: " + package_ + " has no bitmap NOPE\n"},
        // Usage errors.
        {{}, 2, "A subcommand is required"},
        {{"frobnicate"}, 2, "A subcommand is required"},
        {{"install"}, 2, "package is required"},
        {{"new"}, 2, "args is required"},
        {{"new", package_}, 2, "vclhost: new: expected [PACKAGE] CLASS [NAME]"},
        {{"new", "TDES", "A", "B"}, 2, "vclhost: new: expected [PACKAGE] CLASS [NAME]"},
        {{"bitmap", package_, "TDES", dir_ / "t.gif"}, 2, "out: the output must end in .png or .bmp: "},
        {{"bitmap", package_, "TDES", dir_ / "t.png", "--scale", "0"}, 2, "--scale: Value 0 not in range 1 to 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = Host(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    }
    EXPECT_EQ(Host({"--version"}).out, "vclhost " VCLHOST_VERSION " on vcl40\n");
}

// An installed package that no longer loads is reported; the others still work.
TEST_F(VclHost, ABrokenInstalledPackageIsReported) {
    ASSERT_EQ(Host({"install", package_}).exit_code, 0);
    const std::string gone = dir_ / "gone.so";
    CliTest::WriteFile(gone, CliTest::ReadFile(VELPAK40_FILE));
    ASSERT_EQ(Host({"install", gone}).exit_code, 0);
    ::unlink(gone.c_str());
    const Result r = Host({"new", "TDES", "DES1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kNewForm);
    EXPECT_EQ(r.err, "vclhost: cannot load package " + gone + ": No such file or directory\n");
}

TEST_F(VclHost, BitmapsAsBmpAndPngAtAnyScale) {
    const std::string raw = dir_ / "raw.bin", bmp1 = dir_ / "t1.bmp", bmp3 = dir_ / "t3.BMP", png = dir_ / "t.png";
    ASSERT_EQ(Host({"resource", package_, "BITMAP", "TDES", raw}).exit_code, 0);
    EXPECT_EQ(Ok({"bitmap", package_, "TDES", bmp1}), "wrote " + bmp1 + " (20 x 20)\n");
    EXPECT_EQ(CliTest::ReadFile(bmp1), CliTest::ReadFile(raw));  // scale 1: the resource as it is
    EXPECT_EQ(Ok({"bitmap", package_, "TDES", bmp3, "--scale", "3"}), "wrote " + bmp3 + " (60 x 60)\n");
    const std::string a = CliTest::ReadFile(raw), b = CliTest::ReadFile(bmp3);
    const auto original = Vcl::ParseBitmap({reinterpret_cast<const std::uint8_t*>(a.data()), a.size()});
    const auto scaled = Vcl::ParseBitmap({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()});
    ASSERT_TRUE(original && scaled);
    ASSERT_EQ(scaled->Width, 60);
    ASSERT_EQ(scaled->Height, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(scaled->At(x, y), original->At(x / 3, y / 3)) << x << "," << y;

    EXPECT_EQ(Ok({"bitmap", package_, "TDES", png, "--scale", "2"}), "wrote " + png + " (40 x 40)\n");
    // The PNG signature, then IHDR with width and height 40 (big-endian).
    const std::string head = CliTest::ReadFile(png).substr(0, 24);
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x28\0\0\0\x28", 24));
}

// Output that cannot be written is a failure; with standard descriptors closed the files the host
// writes are still whole.
TEST_F(VclHost, ClosedOrFullStandardOutputFails) {
    const Result closed = CliTest::Run({"sh", "-c", "exec \"$0\" \"$@\" >&-", VCLHOST_BINARY, "new", package_, "TDES"});
    EXPECT_EQ(closed.exit_code, 1);
    EXPECT_EQ(closed.err, "vclhost: cannot write standard output: Bad file descriptor\n");
    const Result full = CliTest::Run({"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", VCLHOST_BINARY, "new", package_, "TDES"});
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err, "vclhost: cannot write standard output: No space left on device\n");

    const std::string bmp = dir_ / "t.bmp";
    const Result r = CliTest::Run({"sh", "-c", "exec \"$0\" \"$@\" >&- 2>&-", VCLHOST_BINARY, "bitmap", package_, "TDES", bmp});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(Vcl::ParseBitmap([&] {
        const std::string bytes = CliTest::ReadFile(bmp);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }()).has_value());
}

}  // namespace
