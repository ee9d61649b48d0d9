// SPDX-License-Identifier: MIT
#include "tools/common/system_calls.h"

#include <cerrno>
#include <unistd.h>

namespace Tools {

ssize_t ReadUninterrupted(int fd, void* data, std::size_t size) noexcept {
    return Uninterrupted([&] { return read(fd, data, size); });
}

bool WriteUninterrupted(int fd, const void* data, std::size_t size) noexcept {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = Uninterrupted([&] { return write(fd, next, size); });
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        next += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace Tools
