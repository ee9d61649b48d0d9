// SPDX-License-Identifier: MIT
// Faults injected at every call of a three-chunk job, in both directions.
//
// Files: through the framework layer's I/O seam (vcl/posix_io.h) the k-th open, read, write or
// close fails with EIO or ENOSPC, for every k the job makes. Each time the failure surfaces as
// des.h says (FILE_ERROR for an open, Vcl::EInOutError with the errno otherwise), no descriptor
// is left open, and the output holds exactly the chunks written before the fault (an output
// that could not be opened is left as it was).
//
// Streams: the k-th call of either stream (Size, Read or Write) throws, or moves fewer bytes than
// asked. A throw passes through unchanged, a short count is FILE_ERROR, and the output holds the
// chunks written before (and what a short write took).
//
// Under the asan preset LeakSanitizer checks that no path leaks.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <numeric>

#include "tests/frontends/oracle.h"
#include "tests/frontends/temp_files.h"
#include "tests/support.h"
#include "vcl/errors.h"
#include "vcl/posix_io.h"
#include "vcl/stream.h"

namespace {

using namespace Des;
using namespace FrontEndTest;
using Vcl::detail::IoCall;

// 2 whole chunks and a part: three reads and three writes each way.
constexpr std::size_t kPlainSize = 2 * 4096 + 1808;

Bytes Plain() {
    std::mt19937_64 rng(42);
    return TestSupport::RandomBytes(rng, kPlainSize);
}

Bytes Prefix(const Bytes& b, std::size_t n) { return {b.begin(), b.begin() + static_cast<long>(n)}; }

// The plan the hook follows: call `fail_at` (from 1) fails with `error`; every call is logged.
struct FaultPlan {
    int fail_at = 0;
    int error = 0;
    std::vector<IoCall> calls;
};
FaultPlan g_plan;

int PlannedFault(IoCall call) noexcept {
    g_plan.calls.push_back(call);
    return static_cast<int>(g_plan.calls.size()) == g_plan.fail_at ? g_plan.error : 0;
}

// Installs the hook for one run and removes it however the run ends.
struct HookGuard {
    HookGuard(int fail_at, int error) {
        g_plan = FaultPlan{fail_at, error, {}};
        Vcl::detail::SetIoFaultHook(&PlannedFault);
    }
    ~HookGuard() { Vcl::detail::SetIoFaultHook(nullptr); }
};

struct FileJob {
    const char* name;
    Bytes input, output;                // the input file and the output of an undisturbed run
    std::vector<std::size_t> writes;    // bytes written per chunk
    int (TDES::*run)(const std::string&, const std::string&);
};

std::vector<FileJob> FileJobs() {
    const Bytes plain = Plain();
    const Bytes cipher = OpenSsl(CBC).Encrypt(Pkcs7Pad(plain));
    return {{"EncryptFile", plain, cipher, {4096, 4096, 1816}, &TDES::EncryptFile},
            {"DecryptFile", cipher, plain, {4096, 4096, 1808}, &TDES::DecryptFile}};
}

TEST(FaultInjection, EveryFileCallFailingInTurn) {
    TempDir dir;
    const std::string in_name = dir.Path("in"), out_name = dir.Path("out");
    const Bytes old_output{'o', 'l', 'd'};
    int injected = 0;
    for (const FileJob& job : FileJobs()) {
        WriteFileBytes(in_name, job.input);
        // An undisturbed run, to learn the calls the job makes.
        std::vector<IoCall> calls;
        {
            HookGuard guard(0, 0);
            TDES des;
            Prepare(des, CBC);
            ASSERT_EQ((des.*job.run)(in_name, out_name), OK);
            calls = g_plan.calls;
        }
        ASSERT_EQ(ReadFileBytes(out_name), job.output);
        ASSERT_EQ(std::count(calls.begin(), calls.end(), IoCall::Write), 3) << job.name;
        for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
            for (const int error : {EIO, ENOSPC}) {
                SCOPED_TRACE(std::string(job.name) + ": call " + std::to_string(k) + " fails with " + std::to_string(error));
                WriteFileBytes(out_name, old_output);
                const int descriptors = OpenDescriptorCount();
                int result = 1;
                int raised = 0;
                {
                    HookGuard guard(k, error);
                    TDES des;
                    Prepare(des, CBC);
                    try {
                        result = (des.*job.run)(in_name, out_name);
                    } catch (const Vcl::EInOutError& e) {
                        raised = e.ErrorCode();
                    }
                }
                ++injected;
                EXPECT_EQ(OpenDescriptorCount(), descriptors);
                const IoCall failed = calls[static_cast<std::size_t>(k - 1)];
                const auto writes_before = static_cast<std::size_t>(std::count(calls.begin(), calls.begin() + (k - 1), IoCall::Write));
                const std::size_t written = std::accumulate(job.writes.begin(), job.writes.begin() + static_cast<long>(writes_before), std::size_t{0});
                switch (failed) {
                case IoCall::Open:  // the input, or the output: the output is left as it was
                    EXPECT_EQ(result, FILE_ERROR);
                    EXPECT_EQ(raised, 0);
                    EXPECT_EQ(ReadFileBytes(out_name), old_output);
                    break;
                case IoCall::Read:
                case IoCall::Write:
                case IoCall::Close:  // closing comes after the last write: the output is whole
                    EXPECT_EQ(result, 1) << "no result: the error leaves the call";
                    EXPECT_EQ(raised, error);
                    EXPECT_EQ(ReadFileBytes(out_name), Prefix(job.output, written));
                    break;
                }
            }
        }
    }
    std::printf("file faults injected and survived: %d\n", injected);
}

// A memory stream whose calls are counted together with its partner's; the `fail_at`-th call of
// the pair throws or moves fewer bytes than asked.
struct Counter {
    enum Kind { Throw, Short } kind = Throw;
    int fail_at = 0, calls = 0;
    bool Now() { return ++calls == fail_at; }
};

struct Fault : std::runtime_error {
    Fault() : std::runtime_error("stream fault") {}
};

struct CountedStream : Vcl::TMemoryStream {
    explicit CountedStream(Counter& c) : counter(c) {}
    Counter& counter;
    std::int64_t Size() override {
        if (counter.Now() && counter.kind == Counter::Throw) throw Fault();
        return TMemoryStream::Size();
    }
    std::size_t Read(std::span<std::uint8_t> b) override {
        if (counter.Now()) {
            if (counter.kind == Counter::Throw) throw Fault();
            return TMemoryStream::Read(b.first(b.size() / 2));
        }
        return TMemoryStream::Read(b);
    }
    std::size_t Write(std::span<const std::uint8_t> b) override {
        if (counter.Now()) {
            if (counter.kind == Counter::Throw) throw Fault();
            return TMemoryStream::Write(b.first(b.size() / 2));
        }
        return TMemoryStream::Write(b);
    }
};

TEST(FaultInjection, EveryStreamCallMisbehavingInTurn) {
    const Bytes plain = Plain();
    const Bytes cipher = OpenSsl(CBC).Encrypt(Pkcs7Pad(plain));
    struct Job {
        const char* name;
        const Bytes &input, &output;
        std::vector<std::size_t> writes;
        int (TDES::*run)(Vcl::TStream&, Vcl::TStream&);
    };
    const Job jobs[] = {{"EncryptStream", plain, cipher, {4096, 4096, 1816}, &TDES::EncryptStream},
                        {"DecryptStream", cipher, plain, {4096, 4096, 1808}, &TDES::DecryptStream}};
    int injected = 0;
    for (const Job& job : jobs) {
        // Size, then a read and a write per chunk.
        constexpr int kCalls = 1 + 2 * 3;
        for (int k = 1; k <= kCalls; ++k) {
            for (const auto kind : {Counter::Throw, Counter::Short}) {
                if (k == 1 && kind == Counter::Short) continue;  // a size has no short count
                SCOPED_TRACE(std::string(job.name) + ": call " + std::to_string(k) + (kind == Counter::Throw ? " throws" : " is short"));
                Counter counter{kind, 0, 0};
                CountedStream in(counter), out(counter);
                in.WriteBuffer(job.input);
                in.SetPosition(0);
                counter.calls = 0;  // loading the input counted too
                counter.fail_at = k;
                TDES des;
                Prepare(des, CBC);
                int result = 1;
                bool thrown = false;
                try {
                    result = (des.*job.run)(in, out);
                } catch (const Fault&) {
                    thrown = true;
                }
                ++injected;
                const bool is_write = k > 1 && k % 2 == 1;
                const auto chunks_before = static_cast<std::size_t>(k > 1 ? (k - 2) / 2 : 0);
                std::size_t written = std::accumulate(job.writes.begin(), job.writes.begin() + static_cast<long>(chunks_before), std::size_t{0});
                if (kind == Counter::Throw) {
                    EXPECT_TRUE(thrown);
                } else {
                    EXPECT_FALSE(thrown);
                    EXPECT_EQ(result, FILE_ERROR);
                    if (is_write) written += job.writes[chunks_before] / 2;  // what the short write took
                }
                EXPECT_EQ(Bytes(out.Memory().begin(), out.Memory().end()), Prefix(job.output, written));
            }
        }
    }
    std::printf("stream faults injected and survived: %d\n", injected);
}

}  // namespace
