// SPDX-License-Identifier: MIT
// The OS calls under the file types: EINTR retried, partial transfers completed. Every open, read,
// write and close of the file types goes through here, which makes this the seam for fault
// injection in tests (SetIoFaultHook).
#pragma once

#include <sys/types.h>

#include <cerrno>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vcl::detail {

// `call()` again while it fails with EINTR (a signal came before it did anything); what it
// returned last. Every call of the framework that a signal can interrupt is made through it.
template <class Call>
auto Uninterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// open(2) with O_CLOEXEC. A name holding a NUL byte fails with EINVAL instead of opening the
// shorter name before it. Returns the handle, or -1 with errno set.
int OpenHandle(const std::string& name, int flags, mode_t mode = 0666) noexcept;

// Reads until `size` bytes or the end of the input; returns the count, or -1 with errno set.
std::ptrdiff_t ReadFully(int handle, std::uint8_t* data, std::size_t size) noexcept;

// One read(2) of up to `size` bytes: returns the count (0 at the end), or -1 with errno set.
std::ptrdiff_t ReadOnce(int handle, std::uint8_t* data, std::size_t size) noexcept;

// Writes until `size` bytes are stored or the OS takes no more; returns the count stored, or -1
// with errno set when the OS fails.
std::ptrdiff_t WriteFully(int handle, const std::uint8_t* data, std::size_t size) noexcept;

// close(2): returns 0, or -1 with errno set. The handle is released either way.
int CloseHandle(int handle) noexcept;

// Test seam. While a hook is set, it is asked before each open(2), read(2), write(2) and close(2)
// made above; a non-zero answer is an errno with which that call fails instead of reaching the
// OS (a failing close still releases the handle, as close(2) does). nullptr removes the hook.
enum class IoCall : std::uint8_t { Open, Read, Write, Close };
using IoFaultHook = int (*)(IoCall call) noexcept;
void SetIoFaultHook(IoFaultHook hook) noexcept;

}  // namespace Vcl::detail
