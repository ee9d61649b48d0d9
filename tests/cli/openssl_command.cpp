// SPDX-License-Identifier: MIT
#include "tests/cli/openssl_command.h"

#include <random>

#include "tests/support.h"

namespace CliTest {

bool OpensslHasDes() {
    static const bool has = [] {
        try {
            return OpensslEnc("ecb", {"-K", "0000000000000000", "-nopad"}, "").exit_code == 0;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return has;
}

Result OpensslEnc(const std::string& mode, const std::vector<std::string>& args, const std::string& input,
                  const std::map<std::string, std::string>& env) {
    std::vector<std::string> all{"openssl", "enc", "-des-" + mode, "-provider", "legacy", "-provider", "default"};
    all.insert(all.end(), args.begin(), args.end());
    Options options;
    options.input = input;
    options.env = env;
    return Run(all, options);
}

std::string RandomText(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    const auto bytes = TestSupport::RandomBytes(rng, n);
    return {bytes.begin(), bytes.end()};
}

}  // namespace CliTest
