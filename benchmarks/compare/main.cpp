// SPDX-License-Identifier: MIT
// One table: MB/s per cipher (DES, Triple DES), mode and direction for this component on its
// default engine path and for each peer library found at build time, 16 MiB in memory in one call
// on one core (1 MiB for CFB-8, a DES call a byte), key setups per second, and the ratio of ours
// to the best peer in the same run; then ours on each other engine path, forced, for information,
// and the cycles a round of the serial modes; then the serial modes over many messages at once
// (batch_rows.h) against the best peer's single chain.
//   build/release/benchmarks/des_compare [--benchmark_min_time=0.5] [--benchmark_repetitions=3
//       --benchmark_enable_random_interleaving=true]   (best of three, runs interleaved)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "benchmarks/compare/batch_rows.h"
#include "benchmarks/compare/file_front_end.h"
#include "benchmarks/compare/implementation.h"
#include "benchmarks/compare/serial_cycles.h"
#include "des/engine/engine_select.h"

namespace {

using namespace Compare;

constexpr std::size_t kBytes = 16u << 20;
constexpr std::size_t kCfb8Bytes = 1u << 20;
constexpr std::size_t BytesOf(const Row& row) { return row.mode == Mode::CFB8 ? kCfb8Bytes : kBytes; }

// The component's modes first: the file front-end rows are these.
constexpr Row kComponentRows[] = {
    {Cipher::Des, Mode::ECB, false, "ECB encrypt"}, {Cipher::Des, Mode::ECB, true, "ECB decrypt"},
    {Cipher::Des, Mode::CBC, false, "CBC encrypt"}, {Cipher::Des, Mode::CBC, true, "CBC decrypt"},
    {Cipher::Des, Mode::CFB, false, "CFB encrypt"}, {Cipher::Des, Mode::CFB, true, "CFB decrypt"},
    {Cipher::Des, Mode::OFB, false, "OFB encrypt"}, {Cipher::Des, Mode::OFB, true, "OFB decrypt"}};
constexpr Row kRows[] = {
    kComponentRows[0], kComponentRows[1], kComponentRows[2], kComponentRows[3],
    kComponentRows[4], kComponentRows[5], kComponentRows[6], kComponentRows[7],
    {Cipher::Des, Mode::CFB8, false, "CFB-8 encrypt"}, {Cipher::Des, Mode::CFB8, true, "CFB-8 decrypt"},
    {Cipher::Tdea, Mode::ECB, false, "3DES ECB encrypt"}, {Cipher::Tdea, Mode::ECB, true, "3DES ECB decrypt"},
    {Cipher::Tdea, Mode::CBC, false, "3DES CBC encrypt"}, {Cipher::Tdea, Mode::CBC, true, "3DES CBC decrypt"},
    {Cipher::Tdea, Mode::CFB, false, "3DES CFB encrypt"}, {Cipher::Tdea, Mode::CFB, true, "3DES CFB decrypt"},
    {Cipher::Tdea, Mode::OFB, false, "3DES OFB encrypt"}, {Cipher::Tdea, Mode::OFB, true, "3DES OFB decrypt"},
    {Cipher::Tdea, Mode::CFB8, false, "3DES CFB-8 encrypt"}, {Cipher::Tdea, Mode::CFB8, true, "3DES CFB-8 decrypt"}};
constexpr Cipher kCiphers[] = {Cipher::Des, Cipher::Tdea};
const char* KeySetupLabel(Cipher cipher) { return cipher == Cipher::Des ? "key setups" : "3DES key setups"; }
bool IsKeySetupLabel(const std::string& label) { return label.find("key setups") != std::string::npos; }

// Every implementation must give OpenSSL's bytes before it is timed; one that does not (or does
// not offer a mode) shows "-" in that row.
bool AgreesWithReference(Implementation& impl, Implementation& reference, const Row& row) {
    std::vector<std::uint8_t> a(64 * 1024 + 8 * 37), b;
    std::mt19937_64 rng(7);
    for (auto& x : a) x = static_cast<std::uint8_t>(rng());
    b = a;
    impl.SetKey(row.cipher, kKey);
    reference.SetKey(row.cipher, kKey);
    if (!impl.Run(row.cipher, row.mode, row.decrypt, kIV, a.data(), a.size())) return false;
    reference.Run(row.cipher, row.mode, row.decrypt, kIV, b.data(), b.size());
    return a == b;
}

// Results by row label and implementation name: MB/s (10^6 bytes), or key setups per second.
std::map<std::string, std::map<std::string, double>> g_results;

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) continue;
            std::string name = run.run_name.function_name;
            if (const auto suffix = name.rfind("/real_time"); suffix != std::string::npos) name.erase(suffix);
            const auto slash = name.find('|');
            const auto it = run.counters.find("rate");
            if (slash == std::string::npos || it == run.counters.end()) continue;
            // With --benchmark_repetitions, the best of them: on a shared machine the other
            // processes only ever slow a run down.
            double& best = g_results[name.substr(0, slash)][name.substr(slash + 1)];
            best = std::max(best, it->second.value);
        }
    }
};

// One cell: MB/s, or key setups in millions per second; "-" where the run was left out.
void PrintCell(const std::string& label, const std::map<std::string, double>& row, const std::string& name) {
    const auto it = row.find(name);
    if (it == row.end()) std::printf(" - |");
    else if (IsKeySetupLabel(label)) std::printf(" %.2fM |", it->second / 1e6);
    else std::printf(" %.0f |", it->second / 1e6);
}

// `impls`: ours on the default path, then the peers; `others`: ours on the other paths, after the
// ratio, which is ours on the default path over the best peer of the row.
void PrintTable(const Implementations& impls, const Implementations& others) {
    std::vector<std::string> labels;
    for (const Row& row : kRows) {
        labels.push_back(row.label);
        if (row.cipher == Cipher::Des && row.mode == Mode::CFB8 && row.decrypt) labels.push_back(KeySetupLabel(Cipher::Des));
    }
    labels.push_back(KeySetupLabel(Cipher::Tdea));
    std::printf("\n| %-18s |", "MB/s");
    for (const auto& impl : impls) std::printf(" %s |", impl->Name().c_str());
    std::printf(" ours / best peer |");
    for (const auto& impl : others) std::printf(" %s |", impl->Name().c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < impls.size() + 1 + others.size(); ++i) std::printf("---:|");
    std::printf("\n");
    for (const auto& label : labels) {
        const auto& row = g_results[label];
        double best_peer = 0;
        std::printf("| %-18s |", label.c_str());
        for (const auto& impl : impls) {
            PrintCell(label, row, impl->Name());
            const auto it = row.find(impl->Name());
            if (impl->Name() != kOursName && it != row.end()) best_peer = std::max(best_peer, it->second);
        }
        const auto ours = row.find(kOursName);
        if (best_peer > 0 && ours != row.end()) std::printf(" %.2fx |", ours->second / best_peer);
        else std::printf(" - |");
        for (const auto& impl : others) PrintCell(label, row, impl->Name());
        std::printf("\n");
    }
    std::printf("\n(%zu MiB in memory per call, CFB-8 %zu MiB, in place, one core; key setups in millions per second; "
                "%s: the default engine path, %s; DES through the component's bulk form, Triple DES and CFB-8 "
                "through the cipher core)\n",
                kBytes >> 20, kCfb8Bytes >> 20, kOursName, Des::detail::EnginePathName(Des::detail::DefaultEnginePath()));
    PrintSerialCycles(g_results, kOursName, "OpenSSL");

    // The file front-end against the same mode in memory (the default path).
    std::printf("\n| file front-end | in memory, ours | EncryptFile / DecryptFile, 256 MiB | file / memory |\n|---|---:|---:|---:|\n");
    for (const Row& row : kComponentRows) {
        const auto& results = g_results[row.label];
        const auto ours = results.find(kOursName);
        const auto file = results.find(kFileColumn);
        if (file == results.end() || ours == results.end()) continue;
        std::printf("| %-12s | %.0f | %.0f | %.2fx |\n", row.label, ours->second / 1e6, file->second / 1e6, file->second / ours->second);
    }
    std::printf("\n(file runs by wall-clock time, in a new folder that mkdtemp made in $TMPDIR)\n");
}

// Checked against OpenSSL, then one timed run per row, and one of key setups.
void RegisterRuns(const Implementations& impls, Implementation& reference) {
    static std::vector<std::uint8_t> data(kBytes, 0x5A);
    for (const Row& row : kRows) {
        for (const auto& impl : impls) {
            if (!AgreesWithReference(*impl, reference, row)) {
                std::fprintf(stderr, "%s: %s not offered or not equal to OpenSSL's result; left out\n", impl->Name().c_str(), row.label);
                continue;
            }
            Implementation* p = impl.get();
            benchmark::RegisterBenchmark((std::string(row.label) + "|" + p->Name()).c_str(), [p, row](benchmark::State& state) {
                const std::size_t bytes = BytesOf(row);
                p->SetKey(row.cipher, kKey);
                for (auto _ : state) {
                    p->Run(row.cipher, row.mode, row.decrypt, kIV, data.data(), bytes);
                    benchmark::DoNotOptimize(data.data());
                    benchmark::ClobberMemory();
                }
                state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(bytes),
                                                            benchmark::Counter::kIsRate);
            })->Unit(benchmark::kMillisecond);
        }
    }
    for (const Cipher cipher : kCiphers) {
        for (const auto& impl : impls) {
            Implementation* p = impl.get();
            benchmark::RegisterBenchmark((std::string(KeySetupLabel(cipher)) + "|" + p->Name()).c_str(), [p, cipher](benchmark::State& state) {
                std::uint8_t key[24];
                std::copy(kKey, kKey + 24, key);
                for (auto _ : state) {
                    p->SetKey(cipher, key);
                    ++key[0];
                    benchmark::ClobberMemory();
                }
                state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
            });
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Implementations impls;
    AddOurs(impls);
    AddOpenSsl(impls);
    AddBotan(impls);
    AddNettle(impls);
    AddGcrypt(impls);
    AddCryptopp(impls);
    Implementations others;
    AddOurOtherPaths(others);
    Implementations reference_list;
    AddOpenSsl(reference_list);
    Implementation& reference = *reference_list.front();

    RegisterRuns(impls, reference);
    RegisterFileRuns(kComponentRows);
    RegisterRuns(others, reference);
    RegisterBatchRuns();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(impls, others);
    PrintBatchTable(g_results);
    benchmark::Shutdown();
    return 0;
}
