// The OS calls under the file types: EINTR retried, partial transfers completed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vcl::detail {

// open(2) with O_CLOEXEC. A name holding a NUL byte fails with EINVAL instead of opening the
// shorter name before it. Returns the handle, or -1 with errno set.
int OpenHandle(const std::string& name, int flags, mode_t mode = 0666) noexcept;

// Reads until `size` bytes or the end of the input; returns the count, or -1 with errno set.
std::ptrdiff_t ReadFully(int handle, std::uint8_t* data, std::size_t size) noexcept;

// Writes until `size` bytes are stored or the OS takes no more; returns the count stored, or -1
// with errno set when the OS fails.
std::ptrdiff_t WriteFully(int handle, const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace Vcl::detail
