// SPDX-License-Identifier: MIT
// Soak driver for scripts/soak.sh (not part of the test run): pushes files through EncryptFile and
// DecryptFile in CBC and reports the process's resident memory and open descriptors.
//
//   soak_driver big FILE           FILE -> FILE.enc -> FILE.dec (compare them with cmp after)
//   soak_driver many DIR COUNT     COUNT small files DIR/f<i> -> .enc -> .dec, each checked
//
// The key and IV come from the environment's SOAK_KEY / SOAK_IV when set (never the command line),
// else fixed test values. Prints one line of figures; exits 1 on any failure.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "des/des.h"

namespace {

// A figure from /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

int Descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
        n -= 3;  // ".", ".." and the descriptor of the listing itself
    }
    return n;
}

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

void Prepare(Des::TDES& des) {
    des.SetCipherMode(Des::CBC);
    des.InitialiseString(Env("SOAK_KEY", "soak test key"));
    des.LoadIVString(Env("SOAK_IV", "soak iv!"));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Figures {
    long rss_start_kib = 0, rss_max_kib = 0;
    int fds_start = 0, fds_max = 0;
    void Sample() {
        rss_max_kib = std::max(rss_max_kib, StatusKiB("VmRSS"));
        fds_max = std::max(fds_max, Descriptors());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s big FILE | many DIR COUNT\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    Figures f;
    f.rss_start_kib = StatusKiB("VmRSS");
    f.fds_start = Descriptors();
    f.Sample();
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    long files = 0;
    if (what == "big") {
        const std::string name = argv[2];
        Des::TDES des;
        Prepare(des);
        if (des.EncryptFile(name, name + ".enc") != Des::OK) ++failures;
        f.Sample();
        Prepare(des);
        if (des.DecryptFile(name + ".enc", name + ".dec") != Des::OK) ++failures;
        f.Sample();
        files = 1;
    } else if (what == "many" && argc == 4) {
        const std::string dir = argv[2];
        const long count = std::strtol(argv[3], nullptr, 10);
        for (long i = 0; i < count; ++i) {
            const std::string name = dir + "/f" + std::to_string(i);
            Des::TDES des;
            Prepare(des);
            if (des.EncryptFile(name, name + ".enc") != Des::OK) ++failures;
            Prepare(des);
            if (des.DecryptFile(name + ".enc", name + ".dec") != Des::OK) ++failures;
            if (ReadAll(name) != ReadAll(name + ".dec")) ++failures;
            if (i % 500 == 0) f.Sample();
        }
        f.Sample();
        files = count;
    } else {
        std::fprintf(stderr, "usage: %s big FILE | many DIR COUNT\n", argv[0]);
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int fds_end = Descriptors();
    std::printf("%s: files=%ld failures=%d seconds=%.1f rss_start_kib=%ld rss_max_kib=%ld peak_rss_kib=%ld "
                "fds_start=%d fds_max=%d fds_end=%d\n",
                what.c_str(), files, failures, seconds, f.rss_start_kib, f.rss_max_kib, StatusKiB("VmHWM"), f.fds_start,
                f.fds_max, fds_end);
    return failures == 0 && fds_end == f.fds_start ? 0 : 1;
}
