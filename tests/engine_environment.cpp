// Linked into every test program: when DES_ENGINE names an engine path, the whole program runs on
// it, and is skipped, saying why, where this CPU or build lacks that path.
#include <gtest/gtest.h>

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
        ASSERT_TRUE(Des::detail::ParseEnginePath(name, path)) << "unknown DES_ENGINE=" << name;
        if (!Des::detail::EnginePathAvailable(path))
            GTEST_SKIP() << "DES_ENGINE=" << name << ": this CPU or build has no such engine path";
        ASSERT_EQ(Des::detail::ActiveEnginePath(), path);
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new EnginePathEnvironment);

}  // namespace
