// SPDX-License-Identifier: MIT
// The two ends of the tests that switch the kernel's protections off:
//   kernel_protections_fixture save FILE    before them: the settings as found, into FILE (0600)
//   kernel_protections_fixture check FILE   after them: the settings must be those in FILE
// Both take the machine-wide lock (as root), so a test of another suite that holds the settings
// off at that moment is waited for, and settings that a killed test left off are put back first.
// A check that finds other values puts the saved ones back and fails.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "tests/cli/kernel_protections.h"

namespace {

using CliTest::KernelSettings;

std::string Text(const KernelSettings& settings) {
    std::string text;
    for (const auto& [file, value] : settings) text += file + " " + value + "\n";
    return text;
}

// Root takes the lock; no one else can change the settings, so no one else needs it.
std::unique_ptr<CliTest::KernelProtectionsLock> Lock() {
    if (geteuid() != 0) return nullptr;
    auto lock = std::make_unique<CliTest::KernelProtectionsLock>();
    if (!lock->Held()) {
        std::fprintf(stderr, "%s\n", lock->Why().c_str());
        std::exit(1);
    }
    if (lock->Repaired()) std::printf("put back the settings that a killed test had left changed\n");
    return lock;
}

int Save(const std::string& file) {
    const auto lock = Lock();
    const std::string text = Text(CliTest::ReadKernelProtections());
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || close(fd) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("found:\n%s", text.c_str());
    return 0;
}

int Check(const std::string& file) {
    const auto lock = Lock();
    std::FILE* saved = std::fopen(file.c_str(), "re");
    if (saved == nullptr) {
        std::printf("no settings were saved before the tests (%s): nothing to compare\n", std::strerror(errno));
        return 77;
    }
    KernelSettings found;
    char name[128], value[16];
    while (std::fscanf(saved, "%127s %15s", name, value) == 2) found.emplace_back(name, value);
    std::fclose(saved);
    const KernelSettings now = CliTest::ReadKernelProtections();
    std::remove(file.c_str());
    if (now == found) {
        std::printf("as found:\n%s", Text(now).c_str());
        return 0;
    }
    std::printf("found before the tests:\n%safter them:\n%s", Text(found).c_str(), Text(now).c_str());
    if (lock && CliTest::WriteKernelSettings(found)) std::printf("the settings found are back\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "save") == 0) return Save(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return Check(argv[2]);
    std::fprintf(stderr, "usage: %s save|check FILE\n", argv[0]);
    return 2;
}
