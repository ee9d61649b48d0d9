// SPDX-License-Identifier: MIT
// An open file descriptor that is closed when its holder goes out of scope.
#pragma once

#include <unistd.h>

#include <utility>

namespace VclHost {

class TDescriptor {
public:
    explicit TDescriptor(int fd) noexcept : FFd(fd) {}
    ~TDescriptor() { Reset(-1); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const noexcept { return FFd; }
    int Release() noexcept { return std::exchange(FFd, -1); }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void Reset(int fd) noexcept {
        if (FFd >= 0) ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

}  // namespace VclHost
