// SPDX-License-Identifier: MIT
// System calls as the tools make them: a call that a signal interrupted before it did anything
// (EINTR) is made again, here and nowhere else.
//
//   Tools::Uninterrupted([&] { return flock(fd, LOCK_EX); });   // 0, or -1 with errno not EINTR
#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

namespace Tools {

// `call()` until it returns other than -1 with errno EINTR; what it returned last.
template <class Call>
auto Uninterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// read(2) until it is not interrupted: the count (0 at the end), or -1 with errno set.
ssize_t ReadUninterrupted(int fd, void* data, std::size_t size) noexcept;

// write(2) until all `size` bytes are written: true, or false with errno set (a write that
// returns 0 counts as a failure, EIO).
bool WriteUninterrupted(int fd, const void* data, std::size_t size) noexcept;

}  // namespace Tools
