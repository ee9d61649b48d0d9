// SPDX-License-Identifier: MIT
// The kernel's protections of shared folders (fs.protected_regular, _fifos, _symlinks and
// _hardlinks), switched off by the tests of a hostile user and put back afterwards. The settings
// are the machine's, so every process that changes them first takes one lock, a file of root's
// in /run. The holder writes the values it found into that file before it changes any, and empties
// it once they are back: a holder killed in between leaves them there, and whoever takes the lock
// next puts them back before anything else.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace CliTest {

// Each setting's file under /proc/sys and its value ("2\n"), for the settings this kernel has.
using KernelSettings = std::vector<std::pair<std::string, std::string>>;

// The lock every test process that changes the settings takes.
inline constexpr const char* KernelProtectionsLockPath = "/run/vdes-test-kernel-protections.lock";

KernelSettings ReadKernelProtections();
// Writes each value; false (errno set) at the first that cannot be written.
bool WriteKernelSettings(const KernelSettings& settings);

// Holds the lock for its lifetime. On taking it, it puts back the settings a killed holder left
// in the file; Repaired() says whether there were any.
class KernelProtectionsLock {
public:
    explicit KernelProtectionsLock(const std::string& path = KernelProtectionsLockPath);
    ~KernelProtectionsLock();
    KernelProtectionsLock(const KernelProtectionsLock&) = delete;
    KernelProtectionsLock& operator=(const KernelProtectionsLock&) = delete;

    bool Held() const noexcept { return why_.empty(); }
    const std::string& Why() const noexcept { return why_; }
    bool Repaired() const noexcept { return repaired_; }

    // Records the settings to put back should this process die before Clear(); false on failure.
    bool Record(const KernelSettings& settings);
    void Clear();

private:
    int fd_ = -1;
    bool repaired_ = false;
    std::string why_;
};

// Sets the four settings to 0 and puts the values found back when it goes (or, if the process is
// killed first, the next holder of the lock does). While one object holds them, another (in this
// or any other process) waits. Usable() is false where they cannot be written (not root,
// /proc/sys read-only); Why() says why.
class KernelProtectionsOff {
public:
    explicit KernelProtectionsOff(const std::string& lock_path = KernelProtectionsLockPath);
    ~KernelProtectionsOff();
    KernelProtectionsOff(const KernelProtectionsOff&) = delete;
    KernelProtectionsOff& operator=(const KernelProtectionsOff&) = delete;

    bool Usable() const noexcept { return why_.empty(); }
    const std::string& Why() const noexcept { return why_; }
    // Puts the values found back (true) or switches them off again (false), the lock still held,
    // so that one case can show the tool's behaviour under both.
    void AsFound(bool as_found) const;

private:
    void PutBack();

    KernelProtectionsLock lock_;
    KernelSettings saved_;
    std::string why_;
};

}  // namespace CliTest
