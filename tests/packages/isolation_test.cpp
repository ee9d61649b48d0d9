// SPDX-License-Identifier: MIT
// Both packages in one process never bind to each other's symbols, nor to the other runtime:
// the probe loads them with RTLD_GLOBAL, in either order, under the dynamic linker's binding
// trace, and every binding it records stays within one package's family.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// 40 or 35 for a file of either family, 0 for anything else.
int Family(const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    if (name == "velpak40.so" || name.rfind("libvcl40.so", 0) == 0) return 40;
    if (name == "velpak35.so" || name.rfind("libVCL35.so", 0) == 0) return 35;
    return 0;
}

struct TTrace {
    int exit_code = -1;
    int bindings_within = 0;  // bindings from a package or runtime to its own family
    std::vector<std::string> crossings;
};

TTrace RunProbe(const std::vector<std::string>& args) {
    // The trace goes into a new folder of this process's own.
    std::string made = (fs::temp_directory_path() / "isolation-XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << made;
        return {};
    }
    const fs::path dir = made;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("LD_DEBUG", "bindings", 1);
        setenv("LD_DEBUG_OUTPUT", (dir / "ld").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(PROBE_FILE)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        execv(PROBE_FILE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TTrace trace;
    trace.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Lines read: "  PID: binding file FROM [0] to TO [0]: normal symbol `NAME' [VERSION]"
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const auto from = line.find("binding file ");
            const auto to = line.find(" to ");
            if (from == std::string::npos || to == std::string::npos) continue;
            const std::string source = line.substr(from + 13, line.find(' ', from + 13) - from - 13);
            const std::string target = line.substr(to + 4, line.find(' ', to + 4) - to - 4);
            const int a = Family(source), b = Family(target);
            if (a != 0 && b != 0 && a != b) trace.crossings.push_back(line);
            if (a != 0 && a == b) ++trace.bindings_within;
        }
    }
    fs::remove_all(dir);
    return trace;
}

TEST(PackageIsolation, NoBindingCrossesBetweenThePackagesInEitherOrder) {
    const std::vector<std::string> p40{VELPAK40_FILE, VCL40_FILE, "VCL40"};
    const std::vector<std::string> p35{VELPAK35_FILE, VCL35_FILE, "VCL35"};
    for (const auto& order : {std::vector{p40, p35}, std::vector{p35, p40}}) {
        std::vector<std::string> args;
        for (const auto& p : order) args.insert(args.end(), p.begin(), p.end());
        SCOPED_TRACE(order[0][0] + " first");
        const TTrace trace = RunProbe(args);
        EXPECT_EQ(trace.exit_code, 0);
        EXPECT_GT(trace.bindings_within, 0);  // the trace did record the packages' bindings
        EXPECT_TRUE(trace.crossings.empty()) << trace.crossings.size() << " crossings, first: " << trace.crossings[0];
    }
}

}  // namespace
