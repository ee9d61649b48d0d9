// SPDX-License-Identifier: MIT
#include "vcl/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vcl/errors.h"
#include "vcl/posix_io.h"

namespace Vcl {

// --- TStream --------------------------------------------------------------------------------

std::int64_t TStream::Size() {
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

std::int64_t TStream::Position() { return Seek(0, soCurrent); }

void TStream::SetPosition(std::int64_t position) { Seek(position, soBeginning); }

void TStream::ReadBuffer(std::span<std::uint8_t> buffer) {
    if (Read(buffer) != buffer.size()) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(std::span<const std::uint8_t> buffer) {
    if (Write(buffer) != buffer.size()) throw EWriteError("Stream write error");
}

// --- TMemoryStream --------------------------------------------------------------------------

std::size_t TMemoryStream::Read(std::span<std::uint8_t> buffer) {
    // A position past the end (after a Seek there) reads nothing; no iterator goes beyond end().
    if (FPosition >= FData.size()) return 0;
    const std::size_t n = std::min(buffer.size(), FData.size() - FPosition);
    std::copy_n(FData.begin() + static_cast<std::ptrdiff_t>(FPosition), n, buffer.begin());
    FPosition += n;
    return n;
}

std::size_t TMemoryStream::Write(std::span<const std::uint8_t> buffer) {
    if (buffer.empty()) return 0;  // writing nothing past the end does not grow the stream
    // A stream that cannot grow so far stores nothing, as a full device would.
    if (buffer.size() > FData.max_size() || FPosition > FData.max_size() - buffer.size()) return 0;
    const std::size_t end = FPosition + buffer.size();
    if (end > FData.size()) FData.resize(end);
    std::copy(buffer.begin(), buffer.end(), FData.begin() + static_cast<std::ptrdiff_t>(FPosition));
    FPosition = end;
    return buffer.size();
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == soCurrent) base = static_cast<std::int64_t>(FPosition);
    if (origin == soEnd) base = Size();
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        throw EStreamError("Seek beyond the largest position of a memory stream");
    if (target < 0) throw EStreamError("Seek before the start of a memory stream");
    FPosition = static_cast<std::size_t>(target);
    return target;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw EStreamError("Negative memory stream size");
    FData.resize(static_cast<std::size_t>(size));
    FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

// --- TFileStream ----------------------------------------------------------------------------

namespace {

int OpenFlags(TFileMode mode) noexcept {
    switch (mode) {
    case fmOpenRead: return O_RDONLY;
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    case fmCreate: return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

}  // namespace

TFileStream::TFileStream(const std::string& file_name, TFileMode mode) : FFileName(file_name) {
    FHandle = detail::OpenHandle(file_name, OpenFlags(mode));
    if (FHandle < 0) throw EFOpenError(errno, file_name);
}

TFileStream::~TFileStream() { detail::CloseHandle(FHandle); }

std::size_t TFileStream::Read(std::span<std::uint8_t> buffer) {
    const std::ptrdiff_t n = detail::ReadFully(FHandle, buffer.data(), buffer.size());
    if (n < 0) throw EInOutError(errno, "reading", FFileName);
    return static_cast<std::size_t>(n);
}

std::size_t TFileStream::Write(std::span<const std::uint8_t> buffer) {
    const std::ptrdiff_t n = detail::WriteFully(FHandle, buffer.data(), buffer.size());
    if (n < 0) throw EInOutError(errno, "writing", FFileName);
    return static_cast<std::size_t>(n);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (position < 0) throw EInOutError(errno, "seeking in", FFileName);
    return static_cast<std::int64_t>(position);
}

std::int64_t TFileStream::Size() {
    struct stat info {};
    if (::fstat(FHandle, &info) == 0 && S_ISREG(info.st_mode)) return static_cast<std::int64_t>(info.st_size);
    return TStream::Size();
}

}  // namespace Vcl
