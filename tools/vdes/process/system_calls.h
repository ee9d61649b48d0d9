// SPDX-License-Identifier: MIT
// read and write as the tool calls them: a call that a signal interrupted before it moved any
// byte (EINTR) is made again, here and nowhere else.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace Vdes {

// read(2) until it is not interrupted: the count (0 at the end), or -1 with errno set.
ssize_t ReadUninterrupted(int fd, void* data, std::size_t size) noexcept;

// write(2) until all `size` bytes are written: true, or false with errno set (a write that
// returns 0 counts as a failure, EIO).
bool WriteUninterrupted(int fd, const void* data, std::size_t size) noexcept;

}  // namespace Vdes
