// SPDX-License-Identifier: MIT
// Separate instances in separate threads on separate data: each thread's results must equal
// OpenSSL's for the same key, IV and mode (run under ThreadSanitizer in CI, which reports any race
// on shared state; the constant tables are the only shared data).
#include <gtest/gtest.h>

#include <thread>

#include "tests/frontends/oracle.h"
#include "tests/support.h"

namespace {

using namespace Des;
using namespace TestSupport;

TEST(Concurrency, SeparateInstancesInSeparateThreads) {
    constexpr int kThreads = 8;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            std::mt19937_64 rng(static_cast<std::uint64_t>(t) * 7919);
            for (int round = 0; round < 50; ++round) {
                const TBlock key = RandomBlock(rng), iv = RandomBlock(rng);
                const auto data = RandomBytes(rng, 8 * (1 + rng() % 64));
                TDES des;
                des.InitialiseByte(key, 8);
                des.LoadIVByte(iv, 8);
                std::vector<std::uint8_t> out;
                for (std::size_t i = 0; i < data.size(); i += 8) {
                    TBlock b, c;
                    std::copy_n(data.begin() + static_cast<long>(i), 8, b.begin());
                    des.EncryptBlock(b, c);
                    out.insert(out.end(), c.begin(), c.end());
                }
                if (out != FrontEndTest::OpenSsl(CBC, key, iv).Encrypt(data)) ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

}  // namespace
