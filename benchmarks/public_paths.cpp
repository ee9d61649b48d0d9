// SPDX-License-Identifier: MIT
// What a caller of the public API gets, against the internal bulk call of the mode layer, in the
// same run: per mode and direction, 16 MiB through
//   bulk      the mode layer over the whole 16 MiB at once, in place (no caller can reach it; the
//             reference column)
//   buffer    the work-buffer loop over the same 16 MiB: copy 4096 bytes into Buffer(),
//             EncryptBuffer / DecryptBuffer, copy the 4096 bytes back
//   copies    the same loop without the buffer call: what the caller's two copies cost alone
//   string    EncryptString / DecryptString (smNormal) into an output string kept across calls
//   fresh     the same into a new, empty output string each call (its allocation included)
//   in place  EncryptString(s, s) / DecryptString(s, s)
//   file      EncryptFile / DecryptFile, in a new folder of the run's own in $TMPDIR
//   OpenSSL   the peer through its own DES calls on the same 16 MiB in place, from the same IV
// Each figure is the best repetition (MB/s, 10^6 bytes a second); the table at the end gives each
// path as a ratio of the bulk call. The engine path is the default one, or DES_ENGINE's.
//   taskset -c 2 build/release/benchmarks/des_public_paths --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/compare/implementation.h"
#include "benchmarks/private_folder.h"
#include "des/des.h"
#include "des/engine/engine_select.h"
#include "tests/tdes_inspector.h"

namespace {

constexpr std::size_t kBytes = 16u << 20;
constexpr std::size_t kChunk = Des::TDES::ChunkSize;
using Compare::kIV;
using Compare::kKey;

struct Row {
    Des::TCipherMode mode;
    bool decrypt;
    const char* label;
};
constexpr Row kRows[] = {{Des::ECB, false, "ECB encrypt"}, {Des::ECB, true, "ECB decrypt"},
                         {Des::CBC, false, "CBC encrypt"}, {Des::CBC, true, "CBC decrypt"},
                         {Des::CFB, false, "CFB encrypt"}, {Des::CFB, true, "CFB decrypt"},
                         {Des::OFB, false, "OFB encrypt"}, {Des::OFB, true, "OFB decrypt"}};
constexpr const char* kColumns[] = {"bulk", "buffer", "copies", "string", "fresh", "in place", "file", "OpenSSL"};
// Columns shown without a ratio: the reference, the bound the caller's copies set, and the peer.
bool Plain(const std::string& column) { return column == "bulk" || column == "copies" || column == "OpenSSL"; }

Compare::Mode PeerMode(Des::TCipherMode mode) {
    switch (mode) {
    case Des::ECB: return Compare::Mode::ECB;
    case Des::CBC: return Compare::Mode::CBC;
    case Des::CFB: return Compare::Mode::CFB;
    case Des::OFB: return Compare::Mode::OFB;
    }
    return Compare::Mode::ECB;
}

// 16 MiB of random bytes: a plaintext, and (being whole blocks) a ciphertext for any mode, since
// the string rule takes one to eight bytes off whatever the last decrypted byte is.
const std::string& Data() {
    static const std::string data = [] {
        std::string d(kBytes, '\0');
        std::mt19937_64 rng(15);
        for (auto& c : d) c = static_cast<char>(rng());
        return d;
    }();
    return data;
}

std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

void Keyed(Des::TDES& des, Des::TCipherMode mode) {
    des.InitialiseByte({kKey, 8}, 8);
    des.SetCipherMode(mode);
    des.SetStringMode(Des::smNormal);
}

void Check(benchmark::State& state, int result) {
    if (result != Des::OK) state.SkipWithError("the operation failed");
}

// The input and output files of the file column, per mode, in a folder of their own.
class Files {
public:
    static Files& Get() {
        static Files files;
        return files;
    }
    std::string In(const Row& row) {
        if (!row.decrypt) return plain_.string();
        const auto path = dir_ / ("cipher" + std::to_string(int(row.mode)));
        if (!std::filesystem::exists(path)) {
            Des::TDES des;
            Keyed(des, row.mode);
            des.LoadIVByte({kIV, 8}, 8);
            des.EncryptFile(plain_.string(), path.string());
        }
        return path.string();
    }
    std::string Out() const { return (dir_ / "out").string(); }

private:
    Files() {
        plain_ = dir_ / "plain";
        std::ofstream(plain_, std::ios::binary).write(Data().data(), static_cast<std::streamsize>(Data().size()));
    }
    DesBench::PrivateFolder dir_;
    std::filesystem::path plain_;
};

void RunPath(benchmark::State& state, const Row& row, const std::string& column) {
    Des::TDES des;
    Keyed(des, row.mode);
    const std::string& data = Data();
    const bool dec = row.decrypt;
    if (column == "bulk") {
        std::string work = data;
        for (auto _ : state) {
            des.LoadIVByte({kIV, 8}, 8);
            Des::TDESInspector s(des);
            dec ? s.DecryptBlocks(Bytes(work), Bytes(work), kBytes / 8) : s.EncryptBlocks(Bytes(work), Bytes(work), kBytes / 8);
            benchmark::ClobberMemory();
        }
    } else if (column == "buffer" || column == "copies") {
        std::string work = data;
        const auto buffer = des.Buffer();
        const bool cipher = column == "buffer";
        for (auto _ : state) {
            des.LoadIVByte({kIV, 8}, 8);
            for (std::size_t at = 0; at < kBytes; at += kChunk) {
                std::memcpy(buffer.data(), work.data() + at, kChunk);
                if (cipher) Check(state, dec ? des.DecryptBuffer(kChunk) : des.EncryptBuffer(kChunk));
                else benchmark::ClobberMemory();
                std::memcpy(work.data() + at, buffer.data(), kChunk);
            }
            benchmark::ClobberMemory();
        }
    } else if (column == "string" || column == "fresh") {
        std::string out;
        for (auto _ : state) {
            if (column == "fresh") std::string().swap(out);
            des.LoadIVByte({kIV, 8}, 8);
            Check(state, dec ? des.DecryptString(data, out) : des.EncryptString(data, out));
            benchmark::DoNotOptimize(out.data());
        }
    } else if (column == "in place") {
        std::string s = data;
        s.reserve(kBytes + 8);
        for (auto _ : state) {
            s.resize(kBytes);  // back to 16 MiB of whole blocks, within the capacity
            des.LoadIVByte({kIV, 8}, 8);
            Check(state, dec ? des.DecryptString(s, s) : des.EncryptString(s, s));
            benchmark::DoNotOptimize(s.data());
        }
    } else if (column == "OpenSSL") {
        Compare::Implementations peers;
        Compare::AddOpenSsl(peers);
        Compare::Implementation& peer = *peers.front();
        peer.SetKey(Compare::Cipher::Des, kKey);
        std::string work = data;
        for (auto _ : state) {
            peer.Run(Compare::Cipher::Des, PeerMode(row.mode), dec, kIV, Bytes(work), kBytes);
            benchmark::ClobberMemory();
        }
    } else if (column == "file") {
        Files& files = Files::Get();
        const std::string in = files.In(row), out = files.Out();
        for (auto _ : state) {
            des.LoadIVByte({kIV, 8}, 8);
            Check(state, dec ? des.DecryptFile(in, out) : des.EncryptFile(in, out));
        }
    }
    state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBytes, benchmark::Counter::kIsRate);
}

// The best rate of each benchmark over its repetitions, by row label and column.
std::map<std::string, std::map<std::string, double>> g_best;

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const auto bar = name.find('|');
            const auto it = run.counters.find("rate");
            if (bar == std::string::npos || it == run.counters.end()) continue;
            double& best = g_best[name.substr(0, bar)][name.substr(bar + 1)];
            best = std::max(best, it->second.value);
        }
    }
};

void PrintTable() {
    std::printf("\nengine path %s, %zu MiB, MB/s (best repetition) and ratio to the bulk call\n\n",
                Des::detail::EnginePathName(Des::detail::ActiveEnginePath()), kBytes >> 20);
    std::printf("| MB/s |");
    for (const char* c : kColumns) std::printf(" %s |", c);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < std::size(kColumns); ++i) std::printf("---:|");
    std::printf("\n");
    for (const Row& row : kRows) {
        auto& results = g_best[row.label];
        const double bulk = results["bulk"];
        std::printf("| %s |", row.label);
        for (const char* c : kColumns) {
            const auto it = results.find(c);
            if (it == results.end() || it->second == 0) std::printf(" - |");
            else if (Plain(c) || bulk == 0) std::printf(" %.0f |", it->second / 1e6);
            else std::printf(" %.0f (%.2fx) |", it->second / 1e6, it->second / bulk);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Row& row : kRows) {
        for (const std::string column : kColumns) {
            benchmark::RegisterBenchmark((std::string(row.label) + "|" + column).c_str(),
                                         [row, column](benchmark::State& state) { RunPath(state, row, column); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable();
    benchmark::Shutdown();
    return 0;
}
