// SPDX-License-Identifier: MIT
#include "vcl/untyped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string.h>  // explicit_bzero
#include <utility>

#include "vcl/errors.h"
#include "vcl/posix_io.h"

namespace Vcl {

TUntypedFile::TUntypedFile(std::string file_name) : FFileName(std::move(file_name)) {}

TUntypedFile::~TUntypedFile() {
    if (FHandle >= 0) detail::CloseHandle(FHandle);
    explicit_bzero(FAhead.data(), FAhead.size());
}

void TUntypedFile::Fail(const char* operation) const { throw EInOutError(errno, operation, FFileName); }

void TUntypedFile::Open(int flags, const char* operation, mode_t create_mode) {
    if (FHandle >= 0) Close();
    const int handle = detail::OpenHandle(FFileName, flags, create_mode);
    if (handle < 0) Fail(operation);
    struct stat info {};
    if (::fstat(handle, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        detail::CloseHandle(handle);
        throw EInOutError(error, operation, FFileName);
    }
    FHandle = handle;
    FRegular = S_ISREG(info.st_mode);
    FAtEnd = false;
    FAheadStart = FAheadEnd = 0;
    FPosition = 0;
    FDevice = info.st_dev;
    FInode = info.st_ino;
}

void TUntypedFile::Reset() { Open(O_RDONLY, "opening"); }

void TUntypedFile::OpenForWriting() { OpenForWriting(0666); }

void TUntypedFile::OpenForWriting(mode_t create_mode) { Open(O_WRONLY | O_CREAT, "creating", create_mode & 0777); }

void TUntypedFile::Truncate() {
    if (FRegular && ::ftruncate(FHandle, static_cast<off_t>(FPosition)) != 0) Fail("truncating");
}

void TUntypedFile::Close() {
    const int handle = std::exchange(FHandle, -1);
    if (handle >= 0 && detail::CloseHandle(handle) != 0) Fail("closing");
}

std::size_t TUntypedFile::BlockRead(std::span<std::uint8_t> buffer) {
    std::size_t done = std::min(buffer.size(), FAheadEnd - FAheadStart);
    std::copy_n(FAhead.begin() + static_cast<std::ptrdiff_t>(FAheadStart), done, buffer.begin());
    FAheadStart += done;
    if (done < buffer.size() && !FAtEnd) {
        const std::ptrdiff_t got = detail::ReadFully(FHandle, buffer.data() + done, buffer.size() - done);
        if (got < 0) Fail("reading");
        done += static_cast<std::size_t>(got);
        if (done < buffer.size()) FAtEnd = true;  // ReadFully stops short only where a read returned 0
    }
    FPosition += static_cast<std::int64_t>(done);
    return done;
}

std::size_t TUntypedFile::BlockWrite(std::span<const std::uint8_t> buffer) {
    const std::ptrdiff_t put = detail::WriteFully(FHandle, buffer.data(), buffer.size());
    if (put < 0) Fail("writing");
    FPosition += put;
    return static_cast<std::size_t>(put);
}

bool TUntypedFile::Eof() {
    if (FAheadStart < FAheadEnd) return false;
    if (FAtEnd) return true;
    // One read: on a regular file it usually brings the whole next chunk, so reading ahead costs
    // no system call per chunk; on a pipe it returns what is there.
    const std::ptrdiff_t got = detail::ReadOnce(FHandle, FAhead.data(), FAhead.size());
    if (got < 0) Fail("reading");
    FAheadStart = 0;
    FAheadEnd = static_cast<std::size_t>(got);
    FAtEnd = got == 0;
    return FAtEnd;
}

std::int64_t TUntypedFile::FileSize() const {
    struct stat info {};
    if (::fstat(FHandle, &info) != 0) Fail("reading");
    return static_cast<std::int64_t>(info.st_size);
}

mode_t TUntypedFile::Permissions() const {
    struct stat info {};
    if (::fstat(FHandle, &info) != 0) Fail("reading");
    return info.st_mode & 0777;
}

bool TUntypedFile::IsSameFile(const TUntypedFile& other) const {
    return IsOpen() && other.IsOpen() && FRegular && other.FRegular && FDevice == other.FDevice &&
           FInode == other.FInode;
}

}  // namespace Vcl
