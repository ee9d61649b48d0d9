// SPDX-License-Identifier: MIT
#include "tools/vdes/files/byte_stream.h"

#include <cerrno>

#include "tools/common/system_calls.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name) {
    const ssize_t n = Tools::ReadUninterrupted(fd, data, size);
    if (n < 0) throw Failure(ExitIo, "cannot read " + name, errno);
    return static_cast<std::size_t>(n);
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& name) {
    if (!Tools::WriteUninterrupted(fd, data, size)) throw Failure(ExitIo, "cannot write " + name, errno);
}

std::size_t ReadFull(ByteSource& in, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = in.Read(data + done, size - done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::size_t DescriptorSource::Read(std::uint8_t* data, std::size_t size) {
    const std::size_t n = ReadSome(fd_, reinterpret_cast<char*>(data), size, name_);
    bytes_read_.fetch_add(n, std::memory_order_relaxed);
    return n;
}

void DescriptorSink::Write(const std::uint8_t* data, std::size_t size) {
    WriteAll(fd_, reinterpret_cast<const char*>(data), size, name_);
}

}  // namespace Vdes
