#include "tools/vdes/files/byte_stream.h"

#include "tools/vdes/files/input_file.h"

namespace Vdes {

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
