// SPDX-License-Identifier: MIT
// Throughput of the cipher core against OpenSSL's legacy DES functions, in the same run.
//   build/release/benchmarks/des_benchmark --benchmark_filter=Bulk
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <vector>

#include "benchmarks/cipher_modes.h"
#include "des/des.h"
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
    benchmark::RegisterBenchmark("SingleBlock/ours", OursSingleBlock);
    benchmark::RegisterBenchmark("SingleBlock/openssl", OpenSslSingleBlock);
    benchmark::RegisterBenchmark("KeySetup/ours", OursKeySetup);
    benchmark::RegisterBenchmark("KeySetup/openssl", OpenSslKeySetup);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
