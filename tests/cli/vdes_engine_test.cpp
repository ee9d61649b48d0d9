// SPDX-License-Identifier: MIT
// vdes and the component's engine path: `vdes version` names the path in use, DES_ENGINE picks
// it, and a value the component ignores is told on standard error, once, unless --quiet.
#include <gtest/gtest.h>

#include "tests/cli/vdes_run.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::Vdes;

// The path the component takes by default, from the CPU's features as the tool's user sees them.
std::string FastestPath() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx512f")) return "avx512";
    if (__builtin_cpu_supports("avx2")) return "avx2";
#elif defined(__aarch64__)
    return "neon";
#endif
    return "bitslice64";
}

std::string EngineLineOf(const Result& r) {
    const auto at = r.out.find("\nengine: ");
    return at == std::string::npos ? "" : r.out.substr(at + 1);
}

Options WithEngine(const std::string& value) {
    Options options;
    options.env = {{"DES_ENGINE", value}};
    return options;
}

TEST(VdesEngine, VersionNamesThePathInUse) {
    Options unset;
    unset.unset_env = {"DES_ENGINE"};
    const Result fastest = Vdes({"version"}, unset);
    ASSERT_EQ(fastest.exit_code, 0) << fastest.err;
    EXPECT_EQ(EngineLineOf(fastest), "engine: " + FastestPath() + "\n") << fastest.out;
    EXPECT_EQ(fastest.err, "");
    // The portable paths run on every CPU.
    for (const char* path : {"scalar", "bitslice64"}) {
        const Result r = Vdes({"version"}, WithEngine(path));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(EngineLineOf(r), std::string("engine: ") + path + "\n") << r.out;
        EXPECT_EQ(r.err, "") << path;
    }
}

TEST(VdesEngine, AnIgnoredValueIsToldOnStandardError) {
    const std::string tail = " names no engine path (scalar, bitslice64, avx2, avx512, neon); running on " + FastestPath() + "\n";
    struct Case {
        const char* what;
        std::string value, warning;
    };
    const Case cases[] = {
        {"no such path", "avx1024", "vdes: warning: DES_ENGINE=avx1024" + tail},
        {"names are lower case", "AVX2", "vdes: warning: DES_ENGINE=AVX2" + tail},
        {"empty", "", "vdes: warning: DES_ENGINE" + tail},
        // Not repeated where it does not look like a name: the environment is outside input.
        {"not a name", "avx2\x1b[2J; rm", "vdes: warning: DES_ENGINE" + tail},
    };
    for (const Case& c : cases) {
        const Result r = Vdes({"version"}, WithEngine(c.value));
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_EQ(r.err, c.warning) << c.what;
        EXPECT_EQ(EngineLineOf(r), "engine: " + FastestPath() + "\n") << c.what;
    }
}

TEST(VdesEngine, QuietLeavesTheWarningOut) {
    Options options = WithEngine("avx1024");
    options.env["VDES_TEST_KEY"] = "Zebra-Key-31337";
    options.input = "some plaintext";
    const Result loud = Vdes({"encrypt", "-m", "ecb", "-k", "env:VDES_TEST_KEY"}, options);
    ASSERT_EQ(loud.exit_code, 0) << loud.err;
    EXPECT_NE(loud.err.find("vdes: warning: DES_ENGINE=avx1024 names no engine path"), std::string::npos) << loud.err;
    const Result quiet = Vdes({"encrypt", "-m", "ecb", "-k", "env:VDES_TEST_KEY", "--quiet"}, options);
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, loud.out);
}

TEST(VdesEngine, APathThisCpuLacksIsToldOnStandardError) {
    std::string missing;
#if defined(__x86_64__) || defined(__i386__)
    if (!__builtin_cpu_supports("avx512f")) missing = "avx512";
    if (!__builtin_cpu_supports("avx2")) missing = "avx2";
#else
    missing = "avx2";
#endif
    if (missing.empty()) GTEST_SKIP() << "this CPU has every engine path";
    const Result r = Vdes({"version"}, WithEngine(missing));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "vdes: warning: DES_ENGINE=" + missing + ": this CPU or build has no such engine path; running on " +
                         FastestPath() + "\n");
}

}  // namespace
