// Linked into every test program: when DES_ENGINE names an engine path, the whole program runs on
// it, and is skipped, saying why, where this CPU or build lacks that path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "des/engine_select.h"

namespace {

class EnginePathEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv("DES_ENGINE");
        if (name == nullptr) return;
        Des::detail::EnginePath path{};
        if (!Des::detail::ParseEnginePath(name, path)) Abort("unknown DES_ENGINE=", name);
        if (!Des::detail::EnginePathAvailable(path))
            GTEST_SKIP() << "DES_ENGINE=" << name << ": this CPU or build has no such engine path";
        if (Des::detail::ActiveEnginePath() != path) Abort("the engine path in force is not DES_ENGINE=", name);
    }

private:
    // Not an assertion: a fatal failure here would mark every test skipped, which ctest, matching
    // "[  SKIPPED ]", would report as a skip rather than a failure.
    [[noreturn]] static void Abort(const char* what, const char* name) {
        std::fprintf(stderr, "%s%s\n", what, name);
        std::exit(1);
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new EnginePathEnvironment);

}  // namespace
