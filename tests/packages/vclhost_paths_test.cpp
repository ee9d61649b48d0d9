// SPDX-License-Identifier: MIT
// vclhost40 run by root on paths that go through a symbolic link `nobody` planted in a shared
// folder (sticky, world-writable, as /tmp) to R, a folder of root's that nobody cannot enter: the
// outputs of bitmap and resource, a form to load, a package to install or describe, and the
// folder of the package list. No such link is followed, with the kernel's fs.protected_* at 0 and
// as found; root's own link there is. Skipped unless root, with nobody to act as.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/hostile_user.h"
#include "tests/cli/process.h"

namespace {

namespace fs = std::filesystem;
using CliTest::Result;

Result Host(std::vector<std::string> args, const std::string& config) {
    args.insert(args.begin(), VCLHOST_BINARY);
    CliTest::Options options;
    options.env.emplace("XDG_CONFIG_HOME", config);
    return CliTest::Run(args, options);
}

TEST(VclHostPaths, NoLinkOfAnotherUsersOnTheWayIsFollowed) {
    HOSTILE_USER_OR_SKIP(protections, nobody);
    const CliTest::PrivateFolder root_folder;  // R
    const std::string r = root_folder.Path();
    ASSERT_TRUE(fs::create_directories(r + "/sub"));
    CliTest::WriteFile(r + "/sub/old.bmp", "root's file");
    CliTest::WriteFile(r + "/pkg.so", CliTest::ReadFile(VELPAK40_FILE));
    const std::string form = "object DES1: TDES\nend\n";
    CliTest::WriteFile(r + "/form.txt", form);
    const CliTest::PrivateFolder mine;
    const std::string package = mine / "velpak40.so";
    CliTest::WriteFile(package, CliTest::ReadFile(VELPAK40_FILE));
    struct Case {
        std::string name;
        std::vector<std::string> args;  // {S}/ is the shared folder
        std::string config;             // XDG_CONFIG_HOME
        std::string err;
    };
    const std::string own_config = mine / "config";
    const Case cases[] = {
        {"bitmap", {"bitmap", package, "TDES", "{S}/out/sub/old.bmp"}, own_config,
         "cannot write {S}/out/sub/old.bmp: it goes through {S}/out, a symbolic link of another user's"},
        {"resource, nobody's own folder", {"resource", package, "BITMAP", "TDES", "{S}/d/out/sub/old.bmp"}, own_config,
         "cannot write {S}/d/out/sub/old.bmp: it goes through {S}/d/out, a symbolic link of another user's"},
        {"load", {"load", package, "{S}/out/form.txt"}, own_config,
         "cannot open {S}/out/form.txt: it goes through {S}/out, a symbolic link of another user's"},
        {"describe", {"describe", "{S}/out/pkg.so"}, own_config,
         "cannot load package {S}/out/pkg.so: it goes through {S}/out, a symbolic link of another user's"},
        {"install", {"install", "{S}/out/pkg.so"}, own_config,
         "cannot load package {S}/out/pkg.so: it goes through {S}/out, a symbolic link of another user's"},
        {"the list's folder", {"install", package}, "{S}/out/config",
         "cannot use {S}/out/config/vclhost: it goes through {S}/out, a symbolic link of another user's"},
    };
    for (const bool as_found : {false, true}) {
        protections.AsFound(as_found);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (as_found ? ", fs.protected_* as found" : ", fs.protected_* at 0"));
            const CliTest::SharedFolder shared;
            const auto in_shared = [&](std::string text) {
                const std::string folder = shared.Path() + "/";
                for (std::size_t at = 0; (at = text.find("{S}/", at)) != std::string::npos; at += folder.size())
                    text.replace(at, 4, folder);
                return text;
            };
            ASSERT_TRUE(CliTest::RunAs(nobody, [&] {
                return symlink(r.c_str(), (shared / "out").c_str()) == 0 && mkdir((shared / "d").c_str(), 0755) == 0 &&
                       symlink(r.c_str(), (shared / "d/out").c_str()) == 0;
            }));
            std::vector<std::string> args;
            for (const std::string& arg : c.args) args.push_back(in_shared(arg));
            const Result run = Host(args, in_shared(c.config));
            EXPECT_EQ(run.exit_code, 1) << run.err;
            EXPECT_EQ(run.err, "vclhost: " + in_shared(c.err) + "\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(CliTest::ReadFile(r + "/sub/old.bmp"), "root's file");
            EXPECT_FALSE(fs::exists(r + "/config"));
            EXPECT_FALSE(fs::exists(own_config + "/vclhost/vcl40.packages"));
            std::vector<std::string> in_r;
            for (const auto& entry : fs::directory_iterator(r)) in_r.push_back(entry.path().filename());
            std::sort(in_r.begin(), in_r.end());
            EXPECT_EQ(in_r, (std::vector<std::string>{"form.txt", "pkg.so", "sub"}));
        }
    }
}

// The caller's own link in a shared folder is followed on the way, and the file written there.
TEST(VclHostPaths, TheCallersOwnLinkOnTheWayIsFollowed) {
    const CliTest::PrivateFolder target;
    ASSERT_TRUE(fs::create_directory(target / "sub"));
    const CliTest::PrivateFolder mine;
    const std::string package = mine / "velpak40.so";
    CliTest::WriteFile(package, CliTest::ReadFile(VELPAK40_FILE));
    const CliTest::SharedFolder shared;
    fs::create_symlink(target.Path(), shared / "own");
    const Result run = Host({"resource", package, "BITMAP", "TDES", shared / "own/sub/tdes.bmp"}, mine / "config");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(CliTest::ReadFile(target / "sub/tdes.bmp").substr(0, 2), "BM");
}

}  // namespace
