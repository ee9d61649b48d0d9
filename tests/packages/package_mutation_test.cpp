// SPDX-License-Identifier: MIT
// Damaged packages never take the host down: copies of velpak40 with 1 to 4 bytes changed in its
// first 4 KiB (the headers and the tables the loader reads first) are described by vclhost40, each
// in a process of its own. Each run either describes a package or refuses the file with a
// message; none ends by a signal. The mutations come from a fixed seed, so a failure repeats.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "tests/cli/process.h"

namespace {

constexpr int kCopies = 2000;
constexpr int kAtOnce = 4;

struct Mutant {
    std::string bytes;
    std::string changes;  // "offset=value ..." for the failure message
};

Mutant Mutate(const std::string& package, std::mt19937_64& rng) {
    Mutant m{package, ""};
    const int count = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, 4095)(rng);
        const auto value = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        m.bytes[at] = value;
        m.changes += std::to_string(at) + "=" + std::to_string(static_cast<unsigned char>(value)) + " ";
    }
    return m;
}

TEST(PackageMutation, NoDamagedCopyCrashesTheHost) {
    const std::string package = CliTest::ReadFile(VELPAK40_FILE);
    ASSERT_GT(package.size(), 4096u);
    CliTest::TempDir dir;
    CliTest::Options options;
    options.env.emplace("XDG_CONFIG_HOME", dir / "config");
    std::mt19937_64 rng(20);
    std::map<std::string, int> outcomes;
    int crashes = 0;
    // The known case first: the name offset of an undefined symbol.
    Mutant first{package, "1659=95 "};
    first.bytes[1659] = 0x5f;
    for (int done = 0; done < kCopies;) {
        std::vector<std::pair<Mutant, std::unique_ptr<CliTest::Process>>> running;
        for (int k = 0; k < kAtOnce && done < kCopies; ++k, ++done) {
            Mutant m = done == 0 ? first : Mutate(package, rng);
            const std::string file = dir / ("copy" + std::to_string(k) + ".so");
            CliTest::WriteFile(file, m.bytes);
            running.emplace_back(std::move(m), std::make_unique<CliTest::Process>(
                                                   std::vector<std::string>{VCLHOST_BINARY, "describe", file}, options));
        }
        for (auto& [mutant, process] : running) {
            const CliTest::Result r = process->Wait();
            if (r.exit_code == 0) {
                ++outcomes["described"];
            } else if (r.exit_code == 1 && r.err.rfind("vclhost: cannot load package ", 0) == 0) {
                ++outcomes[r.err.find("trial process") != std::string::npos ? "refused after a trial" : "refused by the check"];
            } else {
                ++crashes;
                ADD_FAILURE() << "bytes " << mutant.changes << ": exit " << r.exit_code << "\n" << r.out << r.err;
            }
        }
    }
    EXPECT_EQ(crashes, 0);
    for (const auto& [outcome, count] : outcomes) std::cout << outcome << ": " << count << "\n";
}

}  // namespace
