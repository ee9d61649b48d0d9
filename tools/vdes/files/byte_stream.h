// SPDX-License-Identifier: MIT
// Where the data path reads and writes: byte sources and sinks. The cipher loop takes one of each;
// a transform (the six-bit text form, say) is a source or sink that wraps another one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace Vdes {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes (size > 0) into `data`; 0 only at the end of the input. Throws
    // Failure(ExitIo) naming the input.
    virtual std::size_t Read(std::uint8_t* data, std::size_t size) = 0;
    // The input, as messages name it.
    virtual const std::string& Name() const = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes. Throws Failure(ExitIo) naming the output.
    virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
    // Writes what a transform still holds and anything that closes its form. Called once, after
    // the last Write of a run that succeeded.
    virtual void Finish() {}
};

// Reads up to `size` bytes from descriptor `fd`; 0 at the end. Throws Failure(ExitIo) naming `name`,
// with the errno of the failed read.
std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name);
// Writes all `size` bytes to descriptor `fd`. Throws Failure(ExitIo) naming `name`, with the errno
// of the failed write (EPIPE: the reader of a pipe has gone).
void WriteAll(int fd, const char* data, std::size_t size, const std::string& name);

// Reads until `size` bytes are in or a read returns 0; returns the count (fewer only at the end).
std::size_t ReadFull(ByteSource& in, std::uint8_t* data, std::size_t size);

// A descriptor read as it stands, from its current position. Counts the bytes read, for the
// progress line.
class DescriptorSource final : public ByteSource {
public:
    DescriptorSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    std::size_t Read(std::uint8_t* data, std::size_t size) override;
    const std::string& Name() const override { return name_; }
    const std::atomic<std::uint64_t>& BytesRead() const noexcept { return bytes_read_; }

private:
    int fd_;
    std::string name_;
    std::atomic<std::uint64_t> bytes_read_{0};
};

// A descriptor written as it stands, from its current position.
class DescriptorSink final : public ByteSink {
public:
    DescriptorSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    void Write(const std::uint8_t* data, std::size_t size) override;

private:
    int fd_;
    std::string name_;
};

// Takes everything and keeps nothing (mac computes over the data and writes none of it).
class DiscardingSink final : public ByteSink {
public:
    void Write(const std::uint8_t*, std::size_t) override {}
};

}  // namespace Vdes
