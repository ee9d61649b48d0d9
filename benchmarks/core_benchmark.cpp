// SPDX-License-Identifier: MIT
// Throughput of the cipher core against OpenSSL's legacy DES functions, in the same run.
//   build/release/benchmarks/des_benchmark --benchmark_filter=Bulk
//   build/release/benchmarks/des_benchmark --benchmark_filter=OneBatch   (the engines alone, in L1)
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <vector>

#include "benchmarks/cipher_modes.h"
#include "des/core/cipher_core.h"
#include "des/core/wipe.h"
#include "des/des.h"
#include "des/engine/engine.h"
#include "des/engine/engine_select.h"
#include "tests/tdes_inspector.h"

namespace {

constexpr std::size_t kBulkBytes = 1 << 20;
const std::vector<std::uint8_t> kKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const std::vector<std::uint8_t> kIV{0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

void SetCounters(benchmark::State& state, std::size_t bytes_per_iteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
    state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes_per_iteration / 8),
                                                    benchmark::Counter::kIsRate);
}

void OursBulk(benchmark::State& state, Des::TCipherMode mode, bool decrypt) {
    Des::TDES des;
    des.InitialiseByte(kKey, 8);
    des.SetCipherMode(mode);
    std::vector<std::uint8_t> data(kBulkBytes, 0x5A);
    for (auto _ : state) {
        des.LoadIVByte(kIV, 8);
        Des::TDESInspector s{des};
        decrypt ? s.DecryptBlocks(data.data(), data.data(), data.size() / 8)
                : s.EncryptBlocks(data.data(), data.data(), data.size() / 8);
        benchmark::DoNotOptimize(data.data());
    }
    SetCounters(state, kBulkBytes);
}

void OpenSslBulk(benchmark::State& state, Des::TCipherMode mode, bool decrypt) {
    DES_key_schedule ks;
    DES_cblock key;
    std::copy(kKey.begin(), kKey.end(), key);
    DES_set_key_unchecked(&key, &ks);
    std::vector<std::uint8_t> data(kBulkBytes, 0x5A);
    const int enc = decrypt ? DES_DECRYPT : DES_ENCRYPT;
    for (auto _ : state) {
        DES_cblock iv;
        std::copy(kIV.begin(), kIV.end(), iv);
        int num = 0;
        const long n = static_cast<long>(data.size());
        switch (mode) {
        case Des::ECB:
            for (std::size_t i = 0; i < data.size(); i += 8) {
                auto* block = reinterpret_cast<DES_cblock*>(data.data() + i);
                DES_ecb_encrypt(block, block, &ks, enc);
            }
            break;
        case Des::CBC: DES_ncbc_encrypt(data.data(), data.data(), n, &ks, &iv, enc); break;
        case Des::CFB: DES_cfb64_encrypt(data.data(), data.data(), n, &ks, &iv, &num, enc); break;
        case Des::OFB: DES_ofb64_encrypt(data.data(), data.data(), n, &ks, &iv, &num); break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    SetCounters(state, kBulkBytes);
}

// One batch of a bitsliced engine in place, in L1, without the mode layer; the OpenSSL rows cipher
// as many blocks (256) one by one. A Triple DES batch runs 48 rounds to DES's 16 and the same two
// transposes, so their difference over 32 is one round of a batch, and the rest of a DES batch
// is the transposes and the call.
void OneBatch(benchmark::State& state, Des::detail::EnginePath path, unsigned stages) {
    Des::detail::ForceEnginePath(path);
    const Des::detail::bitslice::SlicedEngine* engine = Des::detail::ActiveSlicedEngine();
    Des::detail::UnforceEnginePath();
    Des::detail::KeySchedule ks{};
    Des::core::BuildKeySchedule(kKey.data(), ks);
    Des::detail::BuildSlicedKeys(ks);
    // E D E under one key: only the work matters here.
    const Des::detail::bitslice::SlicedKeys keys{
        {ks.sliced.data(), ks.sliced.data() + 15 * 48, ks.sliced.data()}, {48, -48, 48}, stages};
    std::vector<std::uint8_t> data(8 * engine->lanes, 0x5A);
    for (auto _ : state) {
        engine->crypt(data.data(), data.data(), keys, nullptr);
        benchmark::DoNotOptimize(data.data());
    }
    Des::detail::SecureWipe(ks);
    SetCounters(state, data.size());
}

void OpenSslBatch(benchmark::State& state, unsigned stages) {
    DES_key_schedule ks;
    DES_cblock key;
    std::copy(kKey.begin(), kKey.end(), key);
    DES_set_key_unchecked(&key, &ks);
    std::vector<std::uint8_t> data(8 * 256, 0x5A);
    for (auto _ : state) {
        for (std::size_t i = 0; i < data.size(); i += 8) {
            auto* block = reinterpret_cast<DES_cblock*>(data.data() + i);
            if (stages == 1) DES_ecb_encrypt(block, block, &ks, DES_ENCRYPT);
            else DES_ecb3_encrypt(block, block, &ks, &ks, &ks, DES_ENCRYPT);
        }
        benchmark::DoNotOptimize(data.data());
    }
    Des::detail::SecureWipe(ks);
    SetCounters(state, data.size());
}

void OursSingleBlock(benchmark::State& state) {
    Des::TDES des;
    des.InitialiseByte(kKey, 8);
    des.SetCipherMode(Des::ECB);
    Des::TBlock block{};
    for (auto _ : state) {
        des.EncryptBlock(block, block);
        benchmark::DoNotOptimize(block);
    }
    SetCounters(state, 8);
}

void OpenSslSingleBlock(benchmark::State& state) {
    DES_key_schedule ks;
    DES_cblock key;
    std::copy(kKey.begin(), kKey.end(), key);
    DES_set_key_unchecked(&key, &ks);
    DES_cblock block{};
    for (auto _ : state) {
        DES_ecb_encrypt(&block, &block, &ks, DES_ENCRYPT);
        benchmark::DoNotOptimize(block);
    }
    SetCounters(state, 8);
}

void OursKeySetup(benchmark::State& state) {
    Des::TDES des;
    std::vector<std::uint8_t> key = kKey;
    for (auto _ : state) {
        des.InitialiseByte(key, 8);
        ++key[0];
        benchmark::ClobberMemory();
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void OpenSslKeySetup(benchmark::State& state) {
    DES_key_schedule ks;
    DES_cblock key;
    std::copy(kKey.begin(), kKey.end(), key);
    for (auto _ : state) {
        DES_set_key_unchecked(&key, &ks);
        ++key[0];
        benchmark::DoNotOptimize(ks);
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const bool registered = [] {
    DesBench::ForEachCipherMode([](Des::TCipherMode mode, const std::string& name) {
        for (const bool decrypt : {false, true}) {
            const std::string suffix = name + (decrypt ? "/decrypt" : "/encrypt");
            benchmark::RegisterBenchmark(("Bulk1MiB/ours/" + suffix).c_str(), OursBulk, mode, decrypt);
            benchmark::RegisterBenchmark(("Bulk1MiB/openssl/" + suffix).c_str(), OpenSslBulk, mode, decrypt);
        }
    });
    for (const Des::detail::EnginePath path : Des::detail::kEnginePaths) {
        if (path == Des::detail::EnginePath::Scalar || !Des::detail::EnginePathAvailable(path)) continue;
        const std::string name = std::string("OneBatch/") + Des::detail::EnginePathName(path);
        benchmark::RegisterBenchmark((name + "/des").c_str(), OneBatch, path, 1u);
        benchmark::RegisterBenchmark((name + "/tdea").c_str(), OneBatch, path, 3u);
    }
    benchmark::RegisterBenchmark("OneBatch/openssl/des", OpenSslBatch, 1u);
    benchmark::RegisterBenchmark("OneBatch/openssl/tdea", OpenSslBatch, 3u);
    benchmark::RegisterBenchmark("SingleBlock/ours", OursSingleBlock);
    benchmark::RegisterBenchmark("SingleBlock/openssl", OpenSslSingleBlock);
    benchmark::RegisterBenchmark("KeySetup/ours", OursKeySetup);
    benchmark::RegisterBenchmark("KeySetup/openssl", OpenSslKeySetup);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
