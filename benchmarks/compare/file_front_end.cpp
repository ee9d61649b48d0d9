// The file front-end against the in-memory figure of the same mode: EncryptFile / DecryptFile
// on a 256 MiB file, chunk by chunk through the work buffer, on the best engine path.
#include "benchmarks/compare/file_front_end.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "des/des.h"
#include "des/engine_select.h"

namespace Compare {

namespace {

constexpr std::size_t kFileBytes = 256u << 20;
constexpr std::uint8_t kKey[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr std::uint8_t kIV[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

// A 256 MiB plaintext, its ciphertext per mode, and an output name, in a folder of their own.
struct Files {
    std::filesystem::path dir, plain, out;
    Files() {
        dir = std::filesystem::temp_directory_path() / ("des_compare_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        plain = dir / "plain";
        out = dir / "out";
        std::vector<char> chunk(1 << 20);
        std::mt19937_64 rng(1);
        for (auto& c : chunk) c = static_cast<char>(rng());
        std::ofstream file(plain, std::ios::binary);
        for (std::size_t i = 0; i < kFileBytes; i += chunk.size()) file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    ~Files() { std::filesystem::remove_all(dir); }
    std::filesystem::path Cipher(Des::TCipherMode mode) const { return dir / ("cipher" + std::to_string(int(mode))); }
};

Files* g_files = nullptr;

void Key(Des::TDES& des, Des::TCipherMode mode) {
    des.SetCipherMode(mode);
    des.InitialiseByte({kKey, 8}, 8);
    des.LoadIVByte({kIV, 8}, 8);
}

constexpr Des::TCipherMode ToDes(Mode mode) {
    constexpr Des::TCipherMode modes[] = {Des::ECB, Des::CBC, Des::CFB, Des::OFB};
    return modes[static_cast<int>(mode)];
}

}  // namespace

void RegisterFileRuns(const std::vector<FileRow>& rows) {
    static Files files;
    g_files = &files;
    for (const FileRow& row : rows) {
        const Des::TCipherMode mode = ToDes(row.mode);
        if (row.decrypt) {
            Des::TDES des;
            Key(des, mode);
            des.EncryptFile(files.plain.string(), files.Cipher(mode).string());
        }
        benchmark::RegisterBenchmark((std::string(row.label) + "|" + kFileColumn).c_str(), [row, mode](benchmark::State& state) {
            Des::detail::UnforceEnginePath();
            Des::TDES des;
            for (auto _ : state) {
                Key(des, mode);
                const int result = row.decrypt ? des.DecryptFile(g_files->Cipher(mode).string(), g_files->out.string())
                                               : des.EncryptFile(g_files->plain.string(), g_files->out.string());
                if (result != Des::OK) state.SkipWithError("file front-end failed");
            }
            state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFileBytes, benchmark::Counter::kIsRate);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

}  // namespace Compare
