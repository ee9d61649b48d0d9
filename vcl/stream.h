// SPDX-License-Identifier: MIT
// TStream: a sequence of bytes with a position; TMemoryStream holds its bytes in memory,
// TFileStream reads and writes an OS file.
//
//   Vcl::TMemoryStream plain;
//   plain.WriteBuffer(bytes);                  // grows the stream; position at its end
//   plain.SetPosition(0);
//   Vcl::TFileStream file("out.bin", Vcl::fmCreate);
//   std::array<std::uint8_t, 100> chunk;
//   file.Write(std::span(chunk).first(plain.Read(chunk)));
//
// Read and Write return how many bytes they moved; a short count means the end of the stream (or
// a full device), not an error. OS failures raise Vcl::EInOutError.
#pragma once

#include "vcl/requires_cxx20.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vcl/export.h"

namespace Vcl {

enum TSeekOrigin : std::uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class VARO_VCL_API TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Up to buffer.size() bytes from the position on, into `buffer`; the position advances by
    // the count returned, which is smaller only at the end of the stream.
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
    // buffer.size() bytes at the position on; returns how many were stored.
    virtual std::size_t Write(std::span<const std::uint8_t> buffer) = 0;
    // Moves the position; returns the new position from the start.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    // The size in bytes; the position stays where it was. The default seeks to the end and back.
    virtual std::int64_t Size();
    virtual std::int64_t Position();
    virtual void SetPosition(std::int64_t position);

    // Read / Write that raise EReadError / EWriteError when fewer bytes than asked move.
    void ReadBuffer(std::span<std::uint8_t> buffer);
    void WriteBuffer(std::span<const std::uint8_t> buffer);
};

// A stream in memory. Writing past the end grows it; a gap left by seeking past the end reads
// as zero bytes. A write that would grow it past what a vector can hold stores nothing.
class VARO_VCL_API TMemoryStream : public TStream {
public:
    std::size_t Read(std::span<std::uint8_t> buffer) override;
    std::size_t Write(std::span<const std::uint8_t> buffer) override;
    // A position outside 0..INT64_MAX raises EStreamError and leaves the position as it was.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
    // Cuts or extends (with zero bytes) the contents; the position is kept, at most the end.
    void SetSize(std::int64_t size);
    void Clear();
    std::span<const std::uint8_t> Memory() const noexcept { return FData; }

private:
    std::vector<std::uint8_t> FData;
    std::size_t FPosition = 0;
};

enum TFileMode : std::uint8_t {
    fmOpenRead = 0,       // an existing file, for reading
    fmOpenWrite = 1,      // an existing file, for writing, contents kept
    fmOpenReadWrite = 2,  // an existing file, both
    fmCreate = 3,         // created, or emptied if it exists; reading and writing
};

// A stream over an OS file (or a pipe or device: then Seek and Size raise EInOutError). Read
// waits until the buffer is full or the input ends, so a pipe gives short counts at its end only.
class VARO_VCL_API TFileStream : public TStream {
public:
    // Raises EFOpenError when the file cannot be opened or created.
    TFileStream(const std::string& file_name, TFileMode mode);
    ~TFileStream() override;

    std::size_t Read(std::span<std::uint8_t> buffer) override;
    std::size_t Write(std::span<const std::uint8_t> buffer) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    const std::string& FileName() const noexcept { return FFileName; }

private:
    std::string FFileName;
    int FHandle = -1;
};

}  // namespace Vcl
