// SPDX-License-Identifier: MIT
// TMemoryStream and TFileStream: reads and writes with their counts, seeking, sizes, the full-count
// helpers, and open failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "tests/frontends/temp_files.h"
#include "vcl/errors.h"
#include "vcl/stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryStream, ReadWriteSeekAndSize) {
    Vcl::TMemoryStream s;
    EXPECT_EQ(s.Write(Bytes{1, 2, 3, 4, 5}), 5u);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    s.SetPosition(1);
    Bytes two(2);
    EXPECT_EQ(s.Read(two), 2u);
    EXPECT_EQ(two, (Bytes{2, 3}));
    Bytes many(10, 0xEE);
    EXPECT_EQ(s.Read(many), 2u);  // only what is left
    EXPECT_EQ(many[1], 5);
    EXPECT_EQ(many[2], 0xEE);  // nothing written past the count
    EXPECT_EQ(s.Read(many), 0u);
    EXPECT_EQ(s.Seek(-2, Vcl::soEnd), 3);
    EXPECT_EQ(s.Seek(4, Vcl::soCurrent), 7);  // past the end: a write there leaves a zero gap
    s.Write(Bytes{9});
    EXPECT_EQ(Bytes(s.Memory().begin(), s.Memory().end()), (Bytes{1, 2, 3, 4, 5, 0, 0, 9}));
    s.Seek(20, Vcl::soBeginning);  // past the end: reading gives nothing, writing nothing adds nothing
    EXPECT_EQ(s.Read(many), 0u);
    EXPECT_EQ(s.Write(Bytes{}), 0u);
    EXPECT_EQ(s.Size(), 8);
    EXPECT_THROW(s.Seek(-1, Vcl::soBeginning), Vcl::EStreamError);
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(s.Size(), 3);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

// Positions stay inside 0..INT64_MAX: a seek that would leave them (or overflow on the way) raises
// and keeps the position; a write that cannot grow the stream so far stores nothing.
TEST(MemoryStream, SeekArithmeticIsChecked) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    Vcl::TMemoryStream s;
    s.WriteBuffer(Bytes{1, 2, 3});
    const struct {
        std::int64_t offset;
        Vcl::TSeekOrigin origin;
    } refused[] = {{max, Vcl::soCurrent}, {max - 2, Vcl::soEnd}, {min, Vcl::soCurrent}, {min, Vcl::soEnd},
                   {-4, Vcl::soEnd}, {min, Vcl::soBeginning}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.offset);
        EXPECT_THROW(s.Seek(r.offset, r.origin), Vcl::EStreamError);
        EXPECT_EQ(s.Position(), 3);
    }
    EXPECT_EQ(s.Seek(max - 3, Vcl::soEnd), max);
    EXPECT_EQ(s.Seek(0, Vcl::soCurrent), max);
    EXPECT_THROW(s.Seek(1, Vcl::soCurrent), Vcl::EStreamError);
    EXPECT_EQ(s.Write(Bytes{9}), 0u);
    EXPECT_THROW(s.WriteBuffer(Bytes{9}), Vcl::EWriteError);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Seek(min + 1, Vcl::soCurrent), 0);
}

TEST(MemoryStream, FullCountHelpersRaise) {
    Vcl::TMemoryStream s;
    s.WriteBuffer(Bytes{1, 2, 3});
    s.SetPosition(0);
    Bytes four(4);
    EXPECT_THROW(s.ReadBuffer(four), Vcl::EReadError);
    s.SetPosition(0);
    Bytes three(3);
    s.ReadBuffer(three);
    EXPECT_EQ(three, (Bytes{1, 2, 3}));
}

TEST(FileStream, CreateWriteReadAndSize) {
    FrontEndTest::TempDir dir;
    const std::string name = dir.Path("f");
    const int descriptors = FrontEndTest::OpenDescriptorCount();
    {
        Vcl::TFileStream f(name, Vcl::fmCreate);
        f.WriteBuffer(Bytes(10000, 7));
        EXPECT_EQ(f.Size(), 10000);
        EXPECT_EQ(f.Position(), 10000);
        f.SetPosition(9998);
        Bytes rest(5);
        EXPECT_EQ(f.Read(rest), 2u);
    }
    {
        Vcl::TFileStream f(name, Vcl::fmCreate);  // fmCreate empties an existing file
        EXPECT_EQ(f.Size(), 0);
    }
    EXPECT_EQ(FrontEndTest::OpenDescriptorCount(), descriptors);
    try {
        Vcl::TFileStream f(dir.Path("missing"), Vcl::fmOpenRead);
        ADD_FAILURE();
    } catch (const Vcl::EFOpenError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
    }
    EXPECT_EQ(FrontEndTest::OpenDescriptorCount(), descriptors);
}

TEST(FileStream, WriteFailureRaisesTheOsError) {
    Vcl::TFileStream full("/dev/full", Vcl::fmOpenWrite);
    try {
        full.Write(Bytes(10, 1));
        ADD_FAILURE();
    } catch (const Vcl::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOSPC);
    }
}

TEST(FileStream, PipeHasNoSizeAndReadsWaitForAFullCount) {
    FrontEndTest::TempDir dir;
    FrontEndTest::FifoWriter writer(dir.Path("fifo"), Bytes(5000, 3), 100);
    Vcl::TFileStream f(dir.Path("fifo"), Vcl::fmOpenRead);
    EXPECT_THROW(f.Size(), Vcl::EInOutError);
    Bytes chunk(4096);
    EXPECT_EQ(f.Read(chunk), 4096u);
    EXPECT_EQ(f.Read(chunk), 904u);
}

}  // namespace
