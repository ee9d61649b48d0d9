// SPDX-License-Identifier: MIT
// Linked into every test program: when DES_ENGINE names an engine path, the whole program runs on
// it, and is skipped, saying why, where this CPU or build lacks that path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "des/engine/engine_select.h"

namespace {

// The exit code that CTest counts as a skip (SKIP_RETURN_CODE, tests/CMakeLists.txt).
constexpr int kSkippedExitCode = 77;

class EnginePathEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv("DES_ENGINE");
        if (name == nullptr) return;
        Des::detail::EnginePath path{};
        if (!Des::detail::ParseEnginePath(name, path)) End(1, "unknown DES_ENGINE=", name, "");
        if (!Des::detail::EnginePathAvailable(path))
            End(kSkippedExitCode, "DES_ENGINE=", name, ": this CPU or build has no such engine path: skipped");
        if (Des::detail::ActiveEnginePath() != path) End(1, "the engine path in force is not DES_ENGINE=", name, "");
    }

private:
    // Neither an assertion nor GTEST_SKIP: a fatal failure here would mark every test skipped, which
    // CTest, matching "[  SKIPPED ]", would report as a skip rather than a failure; and a skip here
    // prints no "[  SKIPPED ]" line but "[  PASSED  ]", which CTest would report as a pass. The
    // program ends instead, with an exit code that CTest reads as a skip or as a failure.
    [[noreturn]] static void End(int code, const char* what, const char* name, const char* after) {
        std::fprintf(stderr, "%s%s%s\n", what, name, after);
        std::fflush(nullptr);
        std::_Exit(code);
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new EnginePathEnvironment);

}  // namespace
