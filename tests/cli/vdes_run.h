// SPDX-License-Identifier: MIT
// Running the built vdes from the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "tests/cli/process.h"

namespace CliTest {

// vdes with `args`.
inline Result Vdes(std::vector<std::string> args, const Options& options = {}) {
    args.insert(args.begin(), VDES_BINARY);
    return Run(args, options);
}

// vdes with `args`, its descriptors first changed by the shell `redirections` ("<&-",
// ">/dev/full", "2>&-"), which the spawning helper cannot express.
inline Result VdesRedirected(const std::string& redirections, std::vector<std::string> args, const Options& options = {}) {
    args.insert(args.begin(), {"sh", "-c", "exec \"$0\" \"$@\" " + redirections, VDES_BINARY});
    return Run(args, options);
}

}  // namespace CliTest
