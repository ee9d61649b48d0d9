// SPDX-License-Identifier: MIT
// Files that are not complete packages of this machine are refused before they are mapped, with a
// message that names the file and the reason: truncated copies of a built package, altered
// headers, files that are no ELF at all, a FIFO, and a shared object that is not a package (whose
// constructors must not run).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/frontends/temp_files.h"
#include "vcl/errors.h"
#include "vcl/package_file.h"
#include "vcl/packages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string LoadError(const std::string& file) {
    try {
        Vcl::UnloadPackage(Vcl::LoadPackage(file, Vcl::TLoadMode::DesignTime));
        return "loaded";
    } catch (const Vcl::EPackageError& e) {
        return e.what();
    }
}

TEST(PackageFile, DamagedAndForeignFilesAreRefusedWithTheReason) {
    FrontEndTest::TempDir dir;
    const Bytes package = FrontEndTest::ReadFileBytes(VELPAK40_FILE);
    ASSERT_GT(package.size(), 100000u);
    auto altered = [&](std::size_t at, std::uint8_t value) {
        Bytes copy = package;
        copy[at] = value;
        return copy;
    };
    // The first loaded segment's memory made to reach 2 MiB past the start of the next one.
    auto overlapping = [&] {
        Bytes copy = package;
        const auto field = [&](std::size_t at) -> std::uint64_t& { return *reinterpret_cast<std::uint64_t*>(copy.data() + at); };
        const std::uint64_t table = field(32);  // e_phoff; program headers of 56 bytes
        std::vector<std::size_t> loads;
        for (std::size_t i = 0, count = copy[56] | copy[57] << 8; i < count; ++i)
            if (copy[table + 56 * i] == 1) loads.push_back(table + 56 * i);  // PT_LOAD
        if (loads.size() < 2) return Bytes{};
        field(loads[0] + 40) = field(loads[1] + 16) - field(loads[0] + 16) + (2u << 20);  // p_memsz, p_vaddr
        return copy;
    };
    const struct {
        const char* name;
        Bytes content;
        std::string reason;  // the message after "cannot load package FILE: ", up to its length
    } cases[] = {
        {"cut4096.so", Bytes(package.begin(), package.begin() + 4096), "the file is truncated (segment "},
        {"cut30000.so", Bytes(package.begin(), package.begin() + 30000), "the file is truncated (segment "},
        {"cut100000.so", Bytes(package.begin(), package.begin() + 100000), "the file is truncated ("},
        {"cut20.so", Bytes(package.begin(), package.begin() + 20),
         "the file is truncated (the ELF header ends at byte 64, the file has 20 bytes)"},
        {"empty.so", {}, "not an ELF file"},
        {"text.so", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not an ELF file"},
        {"machine.so", altered(18, 0x03), "an ELF file for another machine"},  // e_machine EM_386
        {"class.so", altered(4, 1), "an ELF file for another machine"},        // 32-bit
        {"exec.so", altered(16, 2), "not a shared object"},                    // ET_EXEC
        {"overlap.so", overlapping(), "a malformed ELF file (segment "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Path(c.name);
        FrontEndTest::WriteFileBytes(file, c.content);
        const std::string message = LoadError(file);
        const std::string expected = "cannot load package " + file + ": " + c.reason;
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    }
    EXPECT_EQ(LoadError(dir.Path("missing.so")), "cannot load package " + dir.Path("missing.so") + ": No such file or directory");
    EXPECT_EQ(LoadError(dir.Path("")), "cannot load package " + dir.Path("") + ": not a regular file");
    // A FIFO is refused at once, not waited on for a writer.
    ASSERT_EQ(::mkfifo(dir.Path("fifo.so").c_str(), 0600), 0);
    EXPECT_EQ(LoadError(dir.Path("fifo.so")), "cannot load package " + dir.Path("fifo.so") + ": not a regular file");

    // The whole file passes, under any name.
    FrontEndTest::WriteFileBytes(dir.Path("whole.so"), package);
    EXPECT_NO_THROW(Vcl::CheckPackageFile(dir.Path("whole.so")));
}

TEST(PackageFile, ASharedObjectThatIsNoPackageIsNeverRun) {
    ASSERT_EQ(std::getenv("PLAIN_SHARED_OBJECT_CONSTRUCTED"), nullptr);
    EXPECT_EQ(LoadError(PLAIN_SHARED_OBJECT_FILE),
              std::string("cannot load package ") + PLAIN_SHARED_OBJECT_FILE + ": not a package (it exports no Initialize)");
    EXPECT_EQ(std::getenv("PLAIN_SHARED_OBJECT_CONSTRUCTED"), nullptr);
    // Its constructor does run when it is mapped, so the check above could see it.
    void* plain = dlopen(PLAIN_SHARED_OBJECT_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(std::getenv("PLAIN_SHARED_OBJECT_CONSTRUCTED"), nullptr);
    dlclose(plain);
}

}  // namespace
