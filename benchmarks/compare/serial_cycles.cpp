// SPDX-License-Identifier: MIT
#include "benchmarks/compare/serial_cycles.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Compare {

double MeasureClockGHz() {
    constexpr long kSteps = 1 << 24;
    double best_ns = 1e300;
    for (int trial = 0; trial < 20; ++trial) {
        std::uint64_t x = 1;
        const std::uint64_t y = 3;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < kSteps; i += 8) {
            // Eight additions, each waiting for the one before; the barrier keeps them apart.
#define DES_BENCH_ADD x += y; asm volatile("" : "+r"(x));
            DES_BENCH_ADD DES_BENCH_ADD DES_BENCH_ADD DES_BENCH_ADD DES_BENCH_ADD DES_BENCH_ADD DES_BENCH_ADD DES_BENCH_ADD
#undef DES_BENCH_ADD
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        asm volatile("" : : "r"(x));
        best_ns = std::min(best_ns, took.count());
    }
    return static_cast<double>(kSteps) / best_ns;
}

void PrintSerialCycles(const std::map<std::string, std::map<std::string, double>>& results, const std::string& column,
                       const std::string& peer) {
    const double ghz = MeasureClockGHz();
    std::printf("\n| serial mode | ns a block (%s) | cycles a round (%s) | cycles a round (%s) |\n|---|---:|---:|---:|\n",
                column.c_str(), column.c_str(), peer.c_str());
    for (const char* label : {"CBC encrypt", "CFB encrypt", "OFB encrypt", "OFB decrypt", "3DES CBC encrypt",
                              "3DES CFB encrypt", "3DES OFB encrypt", "3DES OFB decrypt"}) {
        const auto row = results.find(label);
        const double rounds = std::string(label).starts_with("3DES") ? 48 : 16;
        if (row == results.end()) continue;
        const auto rate = row->second.find(column);
        if (rate == row->second.end()) continue;
        const double ns_per_block = 8e9 / rate->second;
        std::printf("| %s | %.1f | %.2f |", label, ns_per_block, ns_per_block * ghz / rounds);
        if (const auto other = row->second.find(peer); other != row->second.end())
            std::printf(" %.2f |\n", 8e9 / other->second * ghz / rounds);
        else
            std::printf(" - |\n");
    }
    std::printf("\n(at %.2f GHz, the clock from a chain of dependent additions on this core, just after the runs)\n", ghz);
}

}  // namespace Compare
