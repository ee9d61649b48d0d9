// SPDX-License-Identifier: MIT
#include "tests/frontends/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace FrontEndTest {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // A fresh folder of this process's own, whatever else the temporary folder holds.
    std::string pattern = (fs::temp_directory_path() / "des-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

int OpenDescriptorCount() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

FifoWriter::FifoWriter(const std::string& path, std::vector<std::uint8_t> bytes, std::size_t piece) : path_(path) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    thread_ = std::thread([path, bytes = std::move(bytes), piece] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
        if (fd < 0) return;
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = ::write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(fd);
    });
}

FifoWriter::~FifoWriter() {
    // Drain whatever is left, which also releases a writer still waiting for a reader.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, 0);
        std::uint8_t sink[4096];
        while (::read(fd, sink, sizeof sink) > 0) {
        }
        ::close(fd);
    }
    thread_.join();
}

FifoReader::FifoReader(const std::string& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    thread_ = std::thread([this, path] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the writer
        if (fd < 0) return;
        std::uint8_t chunk[1500];
        for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) bytes_.insert(bytes_.end(), chunk, chunk + got);
        ::close(fd);
    });
}

FifoReader::~FifoReader() {
    if (!thread_.joinable()) return;
    // A reader still waiting for a writer: be that writer for a moment.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    thread_.join();
}

std::vector<std::uint8_t> FifoReader::Take() {
    thread_.join();
    return std::move(bytes_);
}

}  // namespace FrontEndTest
