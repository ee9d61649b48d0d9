// SPDX-License-Identifier: MIT
#include "tests/cli/hostile_user.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CliTest {

namespace {

constexpr const char* Settings[] = {"protected_regular", "protected_fifos", "protected_symlinks", "protected_hardlinks"};
// Root's alone (/run is not world-writable): every test process that changes the settings takes it.
constexpr const char* LockPath = "/run/vdes-test-kernel-protections.lock";

std::optional<std::string> ReadSetting(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(n));
}

bool WriteSetting(const std::string& file, const std::string& value) {
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    return close(fd) == 0 && written;
}

}  // namespace

KernelProtectionsOff::KernelProtectionsOff() {
    if (geteuid() != 0) {
        why_ = "only root can change fs.protected_*";
        return;
    }
    lock_fd_ = open(LockPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX) != 0) {
        why_ = std::string("cannot lock ") + LockPath + ": " + std::strerror(errno);
        return;
    }
    for (const char* setting : Settings) {
        const std::string file = std::string("/proc/sys/fs/") + setting;
        const std::optional<std::string> value = ReadSetting(file);
        if (!value) continue;  // a kernel without it has no such protection to switch off
        if (!WriteSetting(file, "0")) {
            why_ = "cannot write " + file + ": " + std::strerror(errno);
            return;
        }
        saved_.emplace_back(file, *value);
    }
}

KernelProtectionsOff::~KernelProtectionsOff() {
    for (const auto& [file, value] : saved_) WriteSetting(file, value);
    if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
}

void KernelProtectionsOff::AsFound(bool as_found) const {
    for (const auto& [file, value] : saved_)
        if (!WriteSetting(file, as_found ? value : "0")) throw std::runtime_error("cannot write " + file);
}

std::optional<User> Nobody() {
    const passwd* entry = getpwnam("nobody");
    if (entry == nullptr) return std::nullopt;
    return User{entry->pw_uid, entry->pw_gid};
}

bool RunAs(const User& user, const std::function<bool()>& action) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0)
            _exit(2);
        _exit(action() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SharedFolder::SharedFolder() {
    if (chmod(Path().c_str(), 01777) != 0) throw std::runtime_error("chmod: " + std::string(std::strerror(errno)));
}

PrivateFolder::PrivateFolder() {
    if (chmod(Path().c_str(), 0700) != 0) throw std::runtime_error("chmod: " + std::string(std::strerror(errno)));
}

}  // namespace CliTest
