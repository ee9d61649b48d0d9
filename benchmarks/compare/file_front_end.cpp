// SPDX-License-Identifier: MIT
// The file front-end against the in-memory figure of the same mode: EncryptFile / DecryptFile
// on a 256 MiB file, chunk by chunk through the work buffer, on the best engine path.
#include "benchmarks/compare/file_front_end.h"
#include "benchmarks/compare/our_modes.h"
#include "benchmarks/private_folder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "des/des.h"
#include "des/engine/engine_select.h"

namespace Compare {

namespace {

constexpr std::size_t kFileBytes = 256u << 20;

// A 256 MiB plaintext, its ciphertext per mode, and an output name, in a folder of their own;
// made by the first run that asks, each ciphertext by the first decryption run of its mode.
class Files {
public:
    static Files& Get() {
        static Files files;
        return files;
    }
    const std::filesystem::path& Plain() const { return plain_; }
    const std::filesystem::path& Out() const { return out_; }
    const std::filesystem::path& Cipher(Des::TCipherMode mode) {
        const auto m = static_cast<std::size_t>(mode);
        if (cipher_[m].empty()) {
            cipher_[m] = dir_ / ("cipher" + std::to_string(m));
            Des::TDES des;
            Key(des, mode);
            des.EncryptFile(plain_.string(), cipher_[m].string());
        }
        return cipher_[m];
    }
    static void Key(Des::TDES& des, Des::TCipherMode mode) {
        des.SetCipherMode(mode);
        des.InitialiseByte({kKey, 8}, 8);
        des.LoadIVByte({kIV, 8}, 8);
    }

private:
    Files() {
        plain_ = dir_ / "plain";
        out_ = dir_ / "out";
        std::vector<char> chunk(1 << 20);
        std::mt19937_64 rng(1);
        for (auto& c : chunk) c = static_cast<char>(rng());
        std::ofstream file(plain_, std::ios::binary);
        for (std::size_t i = 0; i < kFileBytes; i += chunk.size()) file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    DesBench::PrivateFolder dir_;
    std::filesystem::path plain_, out_;
    std::array<std::filesystem::path, 4> cipher_;
};

}  // namespace

void RegisterFileRuns(std::span<const Row> rows) {
    for (const Row& row : rows) {
        const Des::TCipherMode mode = ToDes(row.mode);
        benchmark::RegisterBenchmark((std::string(row.label) + "|" + kFileColumn).c_str(), [row, mode](benchmark::State& state) {
            Des::detail::UnforceEnginePath();
            Files& files = Files::Get();
            const std::string in = (row.decrypt ? files.Cipher(mode) : files.Plain()).string();
            const std::string out = files.Out().string();
            Des::TDES des;
            for (auto _ : state) {
                Files::Key(des, mode);
                const int result = row.decrypt ? des.DecryptFile(in, out) : des.EncryptFile(in, out);
                if (result != Des::OK) state.SkipWithError("file front-end failed");
            }
            state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFileBytes, benchmark::Counter::kIsRate);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

}  // namespace Compare
