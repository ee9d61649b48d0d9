// SPDX-License-Identifier: MIT
// A named pipe that a test writes and the tool reads (as its input or key file). The test learns,
// without looking into the tool's descriptors (closed to other processes, the tool being not
// dumpable), when the tool has opened it and when it has taken what it was given.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace CliTest {

// Calls `done` until it returns true (true) or `timeout_ms` have passed (false).
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class FifoInput {
public:
    explicit FifoInput(const std::string& path) : path_(path) {
        if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo: " + std::string(std::strerror(errno)));
    }
    ~FifoInput() { Close(); }
    FifoInput(const FifoInput&) = delete;
    FifoInput& operator=(const FifoInput&) = delete;

    // Waits for the tool to open the pipe for reading.
    bool Open() {
        return WaitFor([this] {
            fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd_ >= 0;
        });
    }
    // Writes `data` and waits until the tool has read all of it.
    bool Feed(const std::string& data) {
        std::size_t done = 0;
        const bool written = WaitFor([&] {
            const ssize_t n = write(fd_, data.data() + done, data.size() - done);
            if (n > 0) done += static_cast<std::size_t>(n);
            return done == data.size();
        });
        return written && WaitFor([this] {
            int pending = -1;
            return ioctl(fd_, FIONREAD, &pending) == 0 && pending == 0;
        });
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace CliTest
