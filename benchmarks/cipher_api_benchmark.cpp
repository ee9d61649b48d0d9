// SPDX-License-Identifier: MIT
// The cipher API (des/cipher.h) against the core's bulk call beneath it, in the same run: per
// cipher, mode and direction, the same bytes in place, once over the whole buffer and once in
// pieces of 4096 bytes (as a file loop calls), through
//   core      Des::core::Run (the internal bulk call)
//   span      Des::Cipher::Update (Padding::None)
// Each figure is the best of the repetitions (MB/s, 10^6 bytes a second), after one pass of each
// to warm up, the four measured in turn within each repetition; the ratios are span / core at
// each size, and then, for each of the two, the 4 KiB calls / the whole call. The buffer is 8 MiB
// (1 MiB for CFB-8), past the caches a core has to itself, or as many KiB as the second argument
// says (64: a buffer that stays in the cache, as a file loop's does). The engine path is the
// default one, or DES_ENGINE's.
//   taskset -c 2 build/release/benchmarks/des_cipher_api [repetitions [buffer KiB]]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "des/cipher.h"
#include "des/api/core_link.h"
#include "des/engine_path.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Row {
    Des::Algorithm algorithm;
    Des::Mode mode;
    Des::Direction direction;
};

double MBps(std::size_t bytes, Clock::duration d) {
    return static_cast<double>(bytes) / std::chrono::duration<double>(d).count() / 1e6;
}

template <class F>
Clock::duration Time(F&& f) {
    const auto start = Clock::now();
    f();
    return Clock::now() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::size_t buffer_kib = argc > 2 ? static_cast<std::size_t>(std::max(4, std::atoi(argv[2])) / 4 * 4) : 0;
    std::vector<std::uint8_t> key(24), iv(8);
    std::mt19937_64 rng(18);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : iv) b = static_cast<std::uint8_t>(rng());
    std::vector<Row> rows;
    for (Des::Algorithm a : {Des::Algorithm::Des, Des::Algorithm::DesEde3})
        for (Des::Mode m : {Des::Mode::Ecb, Des::Mode::Cbc, Des::Mode::Cfb64, Des::Mode::Cfb8, Des::Mode::Ofb})
            for (Des::Direction d : {Des::Direction::Encrypt, Des::Direction::Decrypt}) rows.push_back({a, m, d});

    std::printf("engine path: %s, best of %d\n", Des::EngineInUse(), repetitions);
    std::printf("%-22s %10s %10s %7s %10s %10s %7s %9s %9s\n", "cipher, direction", "core MB/s", "span MB/s", "ratio",
                "core 4 KiB", "span 4 KiB", "ratio", "core 4K/1", "span 4K/1");
    double worst = 10;
    for (const Row& r : rows) {
        // CFB-8 does eight times the DES calls a byte: a smaller buffer keeps its rows short.
        const std::size_t full = (r.mode == Des::Mode::Cfb8 ? 1u : 8u) << 20;
        const std::size_t bytes = buffer_kib != 0 ? std::min(full, buffer_kib << 10) : full;
        const std::size_t passes = full / bytes;  // a small buffer ciphered as many times over
        std::vector<std::uint8_t> data(bytes);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const std::size_t key_bytes = Des::KeyLength(r.algorithm);
        const Des::ByteView k(key.data(), key_bytes);
        const Des::ByteView v(iv.data(), Des::IvLength(r.mode));
        Des::core::Schedule schedule;
        (void)schedule.Load(Des::api::CoreCipher(r.algorithm), std::span(key.data(), key_bytes));
        const auto core_mode = Des::api::CoreMode(r.mode);
        const auto core_direction = Des::api::CoreDirection(r.direction);
        Des::Cipher cipher(r.algorithm, r.mode, r.direction, Des::Padding::None, k, v);
        Des::core::Block chain{};
        std::copy(iv.begin(), iv.end(), chain.begin());
        const auto core_run = [&](std::size_t piece) {
            for (std::size_t pass = 0; pass < passes; ++pass) {
                for (std::size_t at = 0; at < bytes; at += piece) {
                    const std::span<std::uint8_t> p(data.data() + at, piece);
                    Des::core::Run(schedule, core_mode, core_direction, p, p, chain);
                }
            }
        };
        const auto span_run = [&](std::size_t piece) {
            for (std::size_t pass = 0; pass < passes; ++pass) {
                for (std::size_t at = 0; at < bytes; at += piece) {
                    const Des::MutableByteView p(data.data() + at, piece);
                    (void)cipher.Update(Des::ByteView(p.data(), piece), p);
                }
            }
        };
        std::array<Clock::duration, 4> best;
        best.fill(Clock::duration::max());
        for (int i = -1; i < repetitions; ++i) {  // pass -1 warms up
            const std::array<Clock::duration, 4> t = {Time([&] { core_run(bytes); }), Time([&] { span_run(bytes); }),
                                                      Time([&] { core_run(4096); }), Time([&] { span_run(4096); })};
            if (i >= 0)
                for (std::size_t j = 0; j < 4; ++j) best[j] = std::min(best[j], t[j]);
        }
        double mb[4];
        for (std::size_t j = 0; j < 4; ++j) mb[j] = MBps(bytes * passes, best[j]);
        worst = std::min({worst, mb[1] / mb[0], mb[3] / mb[2]});
        const std::string label = Des::Name(Des::CipherSpec{r.algorithm, r.mode}) +
                                  (r.direction == Des::Direction::Encrypt ? " encrypt" : " decrypt");
        std::printf("%-22s %10.1f %10.1f %7.3f %10.1f %10.1f %7.3f %9.3f %9.3f\n", label.c_str(), mb[0], mb[1],
                    mb[1] / mb[0], mb[2], mb[3], mb[3] / mb[2], mb[2] / mb[0], mb[3] / mb[1]);
    }
    std::printf("lowest ratio to the core: %.3f\n", worst);
    return 0;
}
