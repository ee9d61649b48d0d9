// SPDX-License-Identifier: MIT
#include "tests/cli/kernel_protections.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace CliTest {

namespace {

constexpr const char* Settings[] = {"protected_regular", "protected_fifos", "protected_symlinks", "protected_hardlinks"};
constexpr std::string_view SettingsFolder = "/proc/sys/fs/";

bool ReadAll(int fd, std::string& text) {
    char buffer[256];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

bool IsSettingValue(const std::string& value) {
    return !value.empty() && value.size() < 4 && value.find_first_not_of("0123456789") == std::string::npos;
}

// The lines "file value" of a record; a line cut short by a killed writer is no setting and is left out.
KernelSettings ParseRecord(const std::string& text) {
    KernelSettings settings;
    std::istringstream lines(text);
    std::string file, value;
    while (lines >> file >> value) {
        bool known = false;
        for (const char* setting : Settings) known = known || file == std::string(SettingsFolder) + setting;
        if (known && IsSettingValue(value)) settings.emplace_back(file, value);
    }
    return settings;
}

KernelSettings Off(KernelSettings settings) {
    for (auto& setting : settings) setting.second.assign(1, '0');
    return settings;
}

}  // namespace

KernelSettings ReadKernelProtections() {
    KernelSettings settings;
    for (const char* setting : Settings) {
        const std::string file = std::string(SettingsFolder) + setting;
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;  // a kernel without it has no such protection
        std::string value;
        const bool read = ReadAll(fd, value);
        close(fd);
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
        if (read && IsSettingValue(value)) settings.emplace_back(file, value);
    }
    return settings;
}

bool WriteKernelSettings(const KernelSettings& settings) {
    for (const auto& [file, value] : settings) {
        const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
        const int saved_errno = errno;
        if (close(fd) != 0 || !written) {
            if (!written) errno = saved_errno;
            return false;
        }
    }
    return true;
}

KernelProtectionsLock::KernelProtectionsLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        why_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    int locked;
    while ((locked = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        why_ = "cannot lock " + path + ": " + std::strerror(errno);
        return;
    }
    std::string record;
    if (!ReadAll(fd_, record)) {
        why_ = "cannot read " + path + ": " + std::strerror(errno);
        return;
    }
    if (record.empty()) return;
    // A former holder died with the settings changed: they go back first.
    if (!WriteKernelSettings(ParseRecord(record))) {
        why_ = "cannot put back the settings recorded in " + path + ": " + std::strerror(errno);
        return;
    }
    repaired_ = true;
    Clear();
}

KernelProtectionsLock::~KernelProtectionsLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
}

bool KernelProtectionsLock::Record(const KernelSettings& settings) {
    std::string text;
    for (const auto& [file, value] : settings) text += file + " " + value + "\n";
    return ftruncate(fd_, 0) == 0 && pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

void KernelProtectionsLock::Clear() {
    if (ftruncate(fd_, 0) != 0) why_ = std::string("cannot clear the record: ") + std::strerror(errno);
}

KernelProtectionsOff::KernelProtectionsOff(const std::string& lock_path) : lock_(lock_path) {
    if (!lock_.Held()) {
        why_ = lock_.Why();
        return;
    }
    saved_ = ReadKernelProtections();
    if (!lock_.Record(saved_)) {
        why_ = "cannot record the settings in " + lock_path + ": " + std::strerror(errno);
        return;
    }
    if (!WriteKernelSettings(Off(saved_))) why_ = std::string("cannot switch fs.protected_* off: ") + std::strerror(errno);
}

KernelProtectionsOff::~KernelProtectionsOff() { PutBack(); }

void KernelProtectionsOff::AsFound(bool as_found) const {
    if (!WriteKernelSettings(as_found ? saved_ : Off(saved_))) throw std::runtime_error("cannot write fs.protected_*");
}

void KernelProtectionsOff::PutBack() {
    if (!lock_.Held() || saved_.empty()) return;
    // The record stays, for the next holder, unless every value is back.
    if (WriteKernelSettings(saved_)) lock_.Clear();
}

}  // namespace CliTest
