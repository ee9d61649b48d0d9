// SPDX-License-Identifier: MIT
// A shared object that is not a package: it has a constructor, which a host must never run, and
// no package entry points. The constructor leaves a mark in the environment, and a line in the
// file VARO_PLAIN_SHARED_OBJECT_MARK names (so that another process's run shows too).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void Constructed() {
    setenv("PLAIN_SHARED_OBJECT_CONSTRUCTED", "1", 1);
    if (const char* mark = std::getenv("VARO_PLAIN_SHARED_OBJECT_MARK")) {
        const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!write(fd, "constructed\n", 12);
            close(fd);
        }
    }
}

extern "C" __attribute__((visibility("default"))) int PlainFunction() { return 42; }

#ifdef VARO_WITH_ENTRY_POINTS
// The names of the package entry points, and nothing of a package behind them.
struct EmptyResources {
    std::size_t count;
    const void* entries;
};
extern "C" __attribute__((visibility("default"))) const EmptyResources PackageResources = {0, nullptr};
extern "C" __attribute__((visibility("default"))) void Initialize() {}
extern "C" __attribute__((visibility("default"))) void Finalize() {}
#endif
