// SPDX-License-Identifier: MIT
// Files for the tests: a private temporary folder removed afterwards, whole-file reads and
// writes, FIFOs fed or drained by a thread, and a count of this process's open descriptors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace FrontEndTest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The number of entries in /proc/self/fd.
int OpenDescriptorCount();

// A FIFO at `path` that a thread writes `bytes` into, `piece` bytes per write, then closes. A
// reader that stops early makes the writer stop (SIGPIPE is ignored); one that never came is
// stood in for by the destructor.
class FifoWriter {
public:
    FifoWriter(const std::string& path, std::vector<std::uint8_t> bytes, std::size_t piece = 1000);
    ~FifoWriter();

private:
    std::string path_;
    std::thread thread_;
};

// A FIFO at `path` that a thread drains until the writer closes it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path);
    ~FifoReader();
    // Waits for the writer's end and returns what was read.
    std::vector<std::uint8_t> Take();

private:
    std::string path_;
    std::thread thread_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace FrontEndTest
