// SPDX-License-Identifier: MIT
#include "vcl/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace Vcl::detail {

namespace {

std::atomic<IoFaultHook> g_fault_hook{nullptr};

// The errno the hook injects for this call, or 0.
int InjectedFault(IoCall call) noexcept {
    const IoFaultHook hook = g_fault_hook.load(std::memory_order_relaxed);
    return hook != nullptr ? hook(call) : 0;
}

}  // namespace

void SetIoFaultHook(IoFaultHook hook) noexcept { g_fault_hook.store(hook, std::memory_order_relaxed); }

int OpenHandle(const std::string& name, int flags, mode_t mode) noexcept {
    if (name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    if (const int fault = InjectedFault(IoCall::Open)) {
        errno = fault;
        return -1;
    }
    return Uninterrupted([&] { return ::open(name.c_str(), flags | O_CLOEXEC, mode); });
}

std::ptrdiff_t ReadFully(int handle, std::uint8_t* data, std::size_t size) noexcept {
    std::size_t done = 0;
    while (done < size) {
        if (const int fault = InjectedFault(IoCall::Read)) {
            errno = fault;
            return -1;
        }
        const ssize_t got = Uninterrupted([&] { return ::read(handle, data + done, size - done); });
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t ReadOnce(int handle, std::uint8_t* data, std::size_t size) noexcept {
    if (const int fault = InjectedFault(IoCall::Read)) {
        errno = fault;
        return -1;
    }
    return Uninterrupted([&] { return ::read(handle, data, size); });
}

std::ptrdiff_t WriteFully(int handle, const std::uint8_t* data, std::size_t size) noexcept {
    std::size_t done = 0;
    while (done < size) {
        if (const int fault = InjectedFault(IoCall::Write)) {
            errno = fault;
            return -1;
        }
        const ssize_t put = Uninterrupted([&] { return ::write(handle, data + done, size - done); });
        if (put < 0) return -1;
        if (put == 0) break;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<std::ptrdiff_t>(done);
}

int CloseHandle(int handle) noexcept {
    const int fault = InjectedFault(IoCall::Close);
    const int result = ::close(handle);
    if (fault != 0) {
        errno = fault;
        return -1;
    }
    return result;
}

}  // namespace Vcl::detail
