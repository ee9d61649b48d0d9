// SPDX-License-Identifier: MIT
#include "benchmarks/compare/batch_rows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchmarks/compare/implementation.h"
#include "des/cipher.h"
#include "des/engine/engine_select.h"

namespace Compare {

namespace {

using Des::detail::EnginePath;

struct BatchRow {
    bool tdea;
    bool mac;
    std::size_t messages;
    std::size_t bytes;  // of each message; with `mixed`, their mean
    bool key_per_message;
    bool mixed = false;  // lengths from 64 bytes to 8 KiB, shuffled: lanes end at different steps
};

// Message i's length.
std::size_t LengthOf(const BatchRow& r, std::size_t i) { return r.mixed ? 64 * (1 + (i * 37) % 127) : r.bytes; }

std::string LabelOf(const BatchRow& r) {
    std::string size = r.mixed ? std::string("64 B to 8 KiB")
                       : r.bytes >= 1024 ? std::to_string(r.bytes / 1024) + " KiB" : std::to_string(r.bytes) + " B";
    return std::string(r.tdea ? "3DES " : "DES ") + (r.mac ? "CBC-MAC" : "CBC enc") + " " + std::to_string(r.messages) +
           " x " + size + (r.key_per_message ? ", key each" : ", one key");
}

// The peers' single-chain row the batch is measured against: CBC encryption (a CBC-MAC is one).
const char* PeerRowOf(const BatchRow& r) { return r.tdea ? "3DES CBC encrypt" : "CBC encrypt"; }

std::vector<BatchRow> Rows() {
    std::vector<BatchRow> rows;
    for (const bool tdea : {false, true})
        for (const bool mac : {false, true})
            for (const std::size_t bytes : {std::size_t{4096}, std::size_t{64}})
                for (const std::size_t messages : {std::size_t{64}, std::size_t{512}, std::size_t{4096}})
                    for (const bool each : {false, true}) rows.push_back({tdea, mac, messages, bytes, each});
    // What lanes that end at different steps cost: refilled, then idle at the end.
    for (const bool mac : {false, true}) rows.push_back({false, mac, 512, 4096, false, true});
    return rows;
}

std::vector<EnginePath> Paths() {
    std::vector<EnginePath> paths;
    for (const EnginePath p : Des::detail::kEnginePaths)
        if (Des::detail::EnginePathAvailable(p)) paths.push_back(p);
    return paths;
}

std::string ColumnOf(EnginePath p) { return std::string("ours/") + Des::detail::EnginePathName(p); }

void RunRow(benchmark::State& state, const BatchRow& row, EnginePath path) {
    Des::detail::ForceEnginePath(path);
    const Des::Algorithm algorithm = row.tdea ? Des::Algorithm::DesEde3 : Des::Algorithm::Des;
    const std::size_t key_bytes = row.tdea ? 24 : 8;
    std::size_t total = 0;
    for (std::size_t i = 0; i < row.messages; ++i) total += LengthOf(row, i);
    std::vector<std::uint8_t> data(total, 0x5A), keys(row.messages * key_bytes);
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::uint8_t>(kKey[i % key_bytes] + i / key_bytes);
    std::vector<Des::ByteView> views, key_views;
    std::vector<Des::BatchMessage> messages;
    for (std::size_t i = 0, at = 0; i < row.messages; at += LengthOf(row, i), ++i) {
        const std::size_t n = LengthOf(row, i);
        views.emplace_back(data.data() + at, n);
        key_views.emplace_back(keys.data() + i * key_bytes, key_bytes);
        messages.push_back({views.back(), Des::ByteView(kIV, 8), Des::MutableByteView(data.data() + at, n),
                            row.key_per_message ? key_views.back() : Des::ByteView{}});
    }
    const Des::ByteView one_key(kKey, key_bytes);
    if (row.mac) {
        Des::MacBatch batch = row.key_per_message ? Des::MacBatch::CbcMacKeyPerMessage(algorithm, Des::Padding::None)
                                                  : Des::MacBatch::CbcMac(algorithm, Des::Padding::None, one_key);
        const std::span<const Des::ByteView> per = row.key_per_message ? std::span<const Des::ByteView>(key_views)
                                                                       : std::span<const Des::ByteView>{};
        std::vector<std::uint8_t> tags(8 * row.messages);
        for (auto _ : state) {
            batch.Compute(views, per, tags);
            benchmark::DoNotOptimize(tags.data());
            benchmark::ClobberMemory();
        }
    } else {
        Des::CipherBatch batch =
            row.key_per_message ? Des::CipherBatch::KeyPerMessage(algorithm, Des::Mode::Cbc, Des::Direction::Encrypt, Des::Padding::None)
                                : Des::CipherBatch(algorithm, Des::Mode::Cbc, Des::Direction::Encrypt, Des::Padding::None, one_key);
        for (auto _ : state) {
            batch.Run(messages);
            benchmark::DoNotOptimize(data.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(data.size()),
                                                benchmark::Counter::kIsRate);
    Des::detail::UnforceEnginePath();
}

}  // namespace

void RegisterBatchRuns() {
    for (const BatchRow& row : Rows())
        for (const EnginePath p : Paths()) {
            if (p == EnginePath::Scalar) continue;
            benchmark::RegisterBenchmark((LabelOf(row) + "|" + ColumnOf(p)).c_str(),
                                         [row, p](benchmark::State& state) { RunRow(state, row, p); })
                ->Unit(benchmark::kMillisecond);
        }
}

void PrintBatchTable(const std::map<std::string, std::map<std::string, double>>& results) {
    std::vector<EnginePath> paths;
    for (const EnginePath p : Paths())
        if (p != EnginePath::Scalar) paths.push_back(p);
    std::printf("\n| batch, MB/s | best peer, one chain |");
    for (const EnginePath p : paths) std::printf(" %s |", ColumnOf(p).c_str());
    for (const EnginePath p : paths) std::printf(" %s / peer |", Des::detail::EnginePathName(p));
    std::printf("\n|---|---:|");
    for (std::size_t i = 0; i < 2 * paths.size(); ++i) std::printf("---:|");
    std::printf("\n");
    for (const BatchRow& row : Rows()) {
        const std::string label = LabelOf(row);
        const auto found = results.find(label);
        if (found == results.end()) continue;
        double peer = 0;
        if (const auto p = results.find(PeerRowOf(row)); p != results.end())
            for (const auto& [name, rate] : p->second)
                if (name.rfind("ours", 0) != 0) peer = std::max(peer, rate);
        std::printf("| %-32s | %.0f |", label.c_str(), peer / 1e6);
        for (const EnginePath p : paths) {
            const auto it = found->second.find(ColumnOf(p));
            if (it == found->second.end()) std::printf(" - |");
            else std::printf(" %.0f |", it->second / 1e6);
        }
        for (const EnginePath p : paths) {
            const auto it = found->second.find(ColumnOf(p));
            if (it == found->second.end() || peer <= 0) std::printf(" - |");
            else std::printf(" %.1fx |", it->second / peer);
        }
        std::printf("\n");
    }
    std::printf("\n(each message whole through Des::CipherBatch or Des::MacBatch, in place, one core, no padding; the peer "
                "figure is the best peer's CBC encryption of 16 MiB in one chain, from the table above)\n");
}

}  // namespace Compare
