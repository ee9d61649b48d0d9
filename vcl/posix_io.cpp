#include "vcl/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Vcl::detail {

int OpenHandle(const std::string& name, int flags, mode_t mode) noexcept {
    if (name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    int handle;
    do {
        handle = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

std::ptrdiff_t ReadFully(int handle, std::uint8_t* data, std::size_t size) noexcept {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(handle, data + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t WriteFully(int handle, const std::uint8_t* data, std::size_t size) noexcept {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(handle, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (put == 0) break;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<std::ptrdiff_t>(done);
}

}  // namespace Vcl::detail
