// SPDX-License-Identifier: MIT
// TUntypedFile: opening, the end test on regular files and pipes, full-count reads from pipes,
// truncation, same-file detection, and that every path closes what it opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "tests/frontends/temp_files.h"
#include "vcl/errors.h"
#include "vcl/untyped_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using FrontEndTest::OpenDescriptorCount;
namespace fs = std::filesystem;

class UntypedFile : public testing::Test {
protected:
    void SetUp() override { descriptors_ = OpenDescriptorCount(); }
    void TearDown() override { EXPECT_EQ(OpenDescriptorCount(), descriptors_); }
    FrontEndTest::TempDir dir_;

private:
    int descriptors_ = 0;
};

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Vcl::EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

TEST_F(UntypedFile, OpenFailuresCarryTheErrno) {
    Vcl::TUntypedFile missing(dir_.Path("missing"));
    EXPECT_EQ(ErrorOf([&] { missing.Reset(); }), ENOENT);
    EXPECT_FALSE(missing.IsOpen());
    Vcl::TUntypedFile folder(dir_.Path(""));
    EXPECT_EQ(ErrorOf([&] { folder.Reset(); }), EISDIR);
    Vcl::TUntypedFile nul(dir_.Path("a") + std::string(1, '\0'));
    EXPECT_EQ(ErrorOf([&] { nul.OpenForWriting(); }), EINVAL);
    Vcl::TUntypedFile deep(dir_.Path("no/such/file"));
    EXPECT_EQ(ErrorOf([&] { deep.OpenForWriting(); }), ENOENT);
}

TEST_F(UntypedFile, EndOfARegularFileIsItsSize) {
    for (const std::size_t size : {0u, 100u, 4096u, 8192u, 8193u}) {
        FrontEndTest::WriteFileBytes(dir_.Path("f"), Bytes(size, 1));
        Vcl::TUntypedFile f(dir_.Path("f"));
        f.Reset();
        ASSERT_TRUE(f.IsRegular());
        EXPECT_EQ(f.Eof(), size == 0);
        std::vector<std::size_t> chunks;
        Bytes chunk(4096);
        while (!f.Eof()) chunks.push_back(f.BlockRead(chunk));
        std::vector<std::size_t> expected(size / 4096, 4096);
        if (size % 4096) expected.push_back(size % 4096);
        EXPECT_EQ(chunks, expected) << size;  // a multiple of 4096 ends on a full chunk
        f.Close();
    }
}

TEST_F(UntypedFile, PipesReadWholeChunksAndFindTheirEndByReadingAhead) {
    for (const std::size_t size : {0u, 1u, 4096u, 10000u}) {
        const std::string fifo = dir_.Path("fifo" + std::to_string(size));
        FrontEndTest::FifoWriter writer(fifo, Bytes(size, 2), 333);
        Vcl::TUntypedFile f(fifo);
        f.Reset();
        EXPECT_FALSE(f.IsRegular());
        std::vector<std::size_t> chunks;
        Bytes chunk(4096), all;
        do {
            const std::size_t n = f.BlockRead(chunk);
            chunks.push_back(n);
            all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
        } while (!f.Eof());
        EXPECT_EQ(all, Bytes(size, 2));
        std::vector<std::size_t> expected(size / 4096, 4096);
        if (size % 4096 || size == 0) expected.push_back(size % 4096);
        EXPECT_EQ(chunks, expected) << size;
    }
}

TEST_F(UntypedFile, OpenForWritingKeepsContentsUntilTruncate) {
    FrontEndTest::WriteFileBytes(dir_.Path("f"), Bytes(50, 1));
    Vcl::TUntypedFile f(dir_.Path("f"));
    f.OpenForWriting();
    EXPECT_EQ(fs::file_size(dir_.Path("f")), 50u);
    f.Truncate();
    EXPECT_EQ(fs::file_size(dir_.Path("f")), 0u);
    EXPECT_EQ(f.BlockWrite(Bytes(3, 9)), 3u);
    f.Close();
    EXPECT_EQ(FrontEndTest::ReadFileBytes(dir_.Path("f")), Bytes(3, 9));
    Vcl::TUntypedFile created(dir_.Path("new"));
    created.OpenForWriting();
    EXPECT_TRUE(fs::exists(dir_.Path("new")));
    Vcl::TUntypedFile null("/dev/null");
    null.OpenForWriting();
    null.Truncate();  // nothing to cut on a device
}

TEST_F(UntypedFile, SameFileMeansSameRegularFile) {
    FrontEndTest::WriteFileBytes(dir_.Path("f"), Bytes(5, 1));
    FrontEndTest::WriteFileBytes(dir_.Path("g"), Bytes(5, 1));
    fs::create_hard_link(dir_.Path("f"), dir_.Path("link"));
    Vcl::TUntypedFile f(dir_.Path("f")), link(dir_.Path("link")), g(dir_.Path("g")), n1("/dev/null"), n2("/dev/null");
    EXPECT_FALSE(f.IsSameFile(link));  // not open yet
    for (auto* file : {&f, &link, &g, &n1, &n2}) file->Reset();
    EXPECT_TRUE(f.IsSameFile(link));
    EXPECT_FALSE(f.IsSameFile(g));
    EXPECT_FALSE(n1.IsSameFile(n2));  // devices are never refused as the same file
}

}  // namespace
