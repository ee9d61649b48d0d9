// SPDX-License-Identifier: MIT
// Where a package may be loaded from (vcl/package_location.h), as any user can show it: a file or
// folder that others may write is refused, judged where the file is rather than where its name
// led; a sticky parent is no reason to refuse; a library the package finds beside it is held to
// the same rule. And an installed package must still be the file installed. (The cases against another user's files and folders, which need root, are in
// vclhost_hostile_test.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/frontends/temp_files.h"
#include "tests/packages/runpath_origin.h"
#include "vcl/errors.h"
#include "vcl/package_file.h"
#include "vcl/packages.h"

namespace {

std::string LoadError(const std::string& file, const std::optional<Vcl::TFileIdentity>& installed = std::nullopt) {
    try {
        Vcl::UnloadPackage(Vcl::LoadPackage(file, Vcl::TLoadMode::RunTime, installed));
        return "loaded";
    } catch (const Vcl::EPackageError& e) {
        return e.what();
    }
}

std::string Folder(const std::string& path, mode_t mode) {
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return path;
}

TEST(PackageLocation, AFileOrFolderOthersMayWriteIsRefused) {
    FrontEndTest::TempDir dir;
    const auto package = FrontEndTest::ReadFileBytes(VELPAK40_FILE);
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> folder;  // made from a new name
        mode_t file_mode;
        std::string outcome;  // "@": the package's folder
    };
    const Case cases[] = {
        {"a folder everyone may write", [](const std::string& at) { return Folder(at, 0777); }, 0644,
         "its folder @ is writable by other users"},
        {"a sticky folder everyone may write", [](const std::string& at) { return Folder(at, 01777); }, 0644,
         "its folder @ is writable by other users"},
        {"a folder its group may write", [](const std::string& at) { return Folder(at, 0770); }, 0644,
         "its folder @ is writable by other users"},
        {"a file others may write", [](const std::string& at) { return Folder(at, 0755); }, 0646, "it is writable by other users"},
        {"a file its group may write", [](const std::string& at) { return Folder(at, 0755); }, 0664,
         "it is writable by other users"},
        {"inside a folder everyone may write", [](const std::string& at) { return Folder(Folder(at, 0777) + "/own", 0700); },
         0644, "a parent of its folder @ is writable by other users"},
        {"inside a sticky folder", [](const std::string& at) { return Folder(Folder(at, 01777) + "/own", 0700); }, 0644,
         "loaded"},
        {"a folder of the user's alone", [](const std::string& at) { return Folder(at, 0700); }, 0555, "loaded"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = c.folder(dir.Path("case" + std::to_string(++number)));
        const std::string file = folder + "/velpak40.so";
        FrontEndTest::WriteFileBytes(file, package);
        ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
        std::string expected = c.outcome;
        if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, folder);
        if (expected != "loaded") expected = "cannot load package " + file + ": " + expected;
        EXPECT_EQ(LoadError(file), expected);
    }

    // A link of the user's, in a folder of theirs, to a package in a folder others may write: the
    // file is judged where it is.
    const std::string open = Folder(dir.Path("open"), 0777);
    FrontEndTest::WriteFileBytes(open + "/velpak40.so", package);
    ASSERT_EQ(::chmod((open + "/velpak40.so").c_str(), 0644), 0);
    const std::string link = dir.Path("link.so");
    ASSERT_EQ(::symlink((open + "/velpak40.so").c_str(), link.c_str()), 0);
    EXPECT_EQ(LoadError(link), "cannot load package " + link + ": its folder " + open + " is writable by other users");
    EXPECT_THROW(Vcl::CheckPackageFile(link), Vcl::EPackageError);
}

TEST(PackageLocation, AnInstalledPackageMustStillBeTheFileInstalled) {
    FrontEndTest::TempDir dir;
    const std::string file = dir.Path("velpak40.so");
    FrontEndTest::WriteFileBytes(file, FrontEndTest::ReadFileBytes(VELPAK40_FILE));
    const Vcl::TFileIdentity installed = Vcl::TPackageFile(file).Identity();
    EXPECT_EQ(LoadError(file, installed), "loaded");
    const std::string changed = "cannot load package " + file + ": it changed since it was installed (install it again to load it)";
    Vcl::TFileIdentity other = installed;
    for (auto* field : {&other.Size, &other.Inode}) {
        ++*field;
        EXPECT_EQ(LoadError(file, other), changed);
        other = installed;
    }
    ++other.ChangedNs;
    EXPECT_EQ(LoadError(file, other), changed);
    ::usleep(20000);
    FrontEndTest::WriteFileBytes(file, FrontEndTest::ReadFileBytes(VELPAK40_FILE));  // the same bytes, written again
    EXPECT_EQ(LoadError(file, installed), changed);
    EXPECT_EQ(LoadError(file), "loaded");  // as `install` loads it: tried first, no identity asked
}

// velpak35 with its installed RUNPATH ($ORIGIN) beside its runtime, on a host of vcl40: a runtime
// others may write is refused before it is loaded; one of the user's alone is loaded, and the
// package then refused for the runtime it needs.
TEST(PackageLocation, ALibraryBesideThePackageIsHeldToTheSameRule) {
    FrontEndTest::TempDir dir;
    const auto bytes = FrontEndTest::ReadFileBytes(VELPAK35_FILE);
    const std::string velpak35 = PackageTest::WithRunpathOrigin(std::string(bytes.begin(), bytes.end()), VCL35_FILE);
    ASSERT_FALSE(velpak35.empty()) << "no build folder to replace in velpak35's RUNPATH";
    const std::string package = dir.Path("velpak35.so"), runtime = dir.Path("libVCL35.so");
    FrontEndTest::WriteFileBytes(package, std::vector<std::uint8_t>(velpak35.begin(), velpak35.end()));
    FrontEndTest::WriteFileBytes(runtime, FrontEndTest::ReadFileBytes(VCL35_FILE));
    ASSERT_EQ(::chmod(package.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), 0666), 0);
    EXPECT_EQ(LoadError(package), "cannot load package " + package + ": " + runtime + " beside it: it is writable by other users");
    ASSERT_EQ(::chmod(runtime.c_str(), 0644), 0);
    EXPECT_EQ(LoadError(package), "cannot load package " + package +
                                      ": package velpak35 requires the runtime package VCL35, but this host runs on vcl40");
}

}  // namespace
