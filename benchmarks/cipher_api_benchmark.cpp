// The cipher API (des/cipher.h) against the core's bulk call beneath it, in the same run: per
// cipher, mode and direction, the same bytes in place through
//   core      Des::core::Run over the whole buffer at once (the internal bulk call)
//   span      Des::Cipher::Update over the whole buffer at once (Padding::None)
//   4 KiB     Des::Cipher::Update in pieces of 4096 bytes, as a file loop calls it
// Each figure is the best of the repetitions (MB/s, 10^6 bytes a second), the columns measured in
// turn within each repetition; the ratios are span / core and 4 KiB / core. The engine path is
// the default one, or DES_ENGINE's.
//   taskset -c 2 build/release/benchmarks/des_cipher_api [repetitions]
#include <algorithm>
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
    std::vector<std::uint8_t> key(24), iv(8);
    std::mt19937_64 rng(18);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : iv) b = static_cast<std::uint8_t>(rng());
    std::vector<Row> rows;
    for (Des::Algorithm a : {Des::Algorithm::Des, Des::Algorithm::DesEde3})
        for (Des::Mode m : {Des::Mode::Ecb, Des::Mode::Cbc, Des::Mode::Cfb64, Des::Mode::Cfb8, Des::Mode::Ofb})
            for (Des::Direction d : {Des::Direction::Encrypt, Des::Direction::Decrypt}) rows.push_back({a, m, d});

    std::printf("engine path: %s, best of %d\n", Des::EngineInUse(), repetitions);
    std::printf("%-22s %10s %10s %10s %7s %7s\n", "cipher, direction", "core MB/s", "span MB/s", "4 KiB MB/s", "span", "4 KiB");
    double worst = 10;
    for (const Row& r : rows) {
        // CFB-8 does eight times the DES calls a byte: a smaller buffer keeps its rows short.
        const std::size_t bytes = (r.mode == Des::Mode::Cfb8 ? 1u : 8u) << 20;
        std::vector<std::uint8_t> data(bytes);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const std::size_t key_bytes = Des::KeyLength(r.algorithm);
        const Des::ByteView k(key.data(), key_bytes);
        const Des::ByteView v(iv.data(), Des::IvLength(r.mode));
        Des::core::Schedule schedule;
        (void)schedule.Load(std::span(key.data(), key_bytes));
        const auto core_mode = Des::api::CoreMode(r.mode);
        const auto core_direction = Des::api::CoreDirection(r.direction);
        Des::Cipher whole(r.algorithm, r.mode, r.direction, Des::Padding::None, k, v);
        Des::Cipher pieces(r.algorithm, r.mode, r.direction, Des::Padding::None, k, v);
        Clock::duration best_core = Clock::duration::max(), best_span = best_core, best_pieces = best_core;
        Des::core::Block chain{};
        std::copy(iv.begin(), iv.end(), chain.begin());
        for (int i = 0; i < repetitions; ++i) {
            best_core = std::min(best_core, Time([&] {
                                     Des::core::Run(schedule, core_mode, core_direction, data, data, chain);
                                 }));
            best_span = std::min(best_span, Time([&] { (void)whole.Update(data, data); }));
            best_pieces = std::min(best_pieces, Time([&] {
                                       for (std::size_t at = 0; at < bytes; at += 4096) {
                                           const Des::MutableByteView piece(data.data() + at, 4096);
                                           (void)pieces.Update(Des::ByteView(piece.data(), 4096), piece);
                                       }
                                   }));
        }
        const double core = MBps(bytes, best_core), span = MBps(bytes, best_span), piece = MBps(bytes, best_pieces);
        worst = std::min({worst, span / core, piece / core});
        const std::string label = Des::Name(Des::CipherSpec{r.algorithm, r.mode}) +
                                  (r.direction == Des::Direction::Encrypt ? " encrypt" : " decrypt");
        std::printf("%-22s %10.1f %10.1f %10.1f %7.3f %7.3f\n", label.c_str(), core, span, piece, span / core,
                    piece / core);
    }
    std::printf("lowest ratio to the core: %.3f\n", worst);
    return 0;
}
