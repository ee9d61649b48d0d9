#include "vcl/untyped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "vcl/errors.h"
#include "vcl/posix_io.h"

namespace Vcl {

TUntypedFile::TUntypedFile(std::string file_name) : FFileName(std::move(file_name)) {}

TUntypedFile::~TUntypedFile() {
    if (FHandle >= 0) detail::CloseHandle(FHandle);
}

void TUntypedFile::Fail(const char* operation) const { throw EInOutError(errno, operation, FFileName); }

void TUntypedFile::Open(int flags, const char* operation) {
    if (FHandle >= 0) Close();
    const int handle = detail::OpenHandle(FFileName, flags);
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
    FHasLookahead = false;
    FPosition = 0;
    FKnownSize = FRegular ? static_cast<std::int64_t>(info.st_size) : 0;
    FDevice = info.st_dev;
    FInode = info.st_ino;
}

void TUntypedFile::Reset() { Open(O_RDONLY, "opening"); }

void TUntypedFile::OpenForWriting() { Open(O_WRONLY | O_CREAT, "creating"); }

void TUntypedFile::Truncate() {
    if (FRegular && ::ftruncate(FHandle, static_cast<off_t>(FPosition)) != 0) Fail("truncating");
}

void TUntypedFile::Close() {
    const int handle = std::exchange(FHandle, -1);
    if (handle >= 0 && detail::CloseHandle(handle) != 0) Fail("closing");
}

std::size_t TUntypedFile::BlockRead(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    if (FHasLookahead && !buffer.empty()) {
        buffer[0] = FLookahead;
        FHasLookahead = false;
        done = 1;
    }
    const std::ptrdiff_t got = detail::ReadFully(FHandle, buffer.data() + done, buffer.size() - done);
    if (got < 0) Fail("reading");
    done += static_cast<std::size_t>(got);
    if (done < buffer.size()) FAtEnd = true;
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
    if (FHasLookahead) return false;
    if (FAtEnd) return true;
    if (FRegular) {
        // The size is asked of the OS again only once the position has reached the size known so
        // far: a file that grew meanwhile is read on, and one chunk costs no extra system call.
        if (FPosition < FKnownSize) return false;
        FKnownSize = FileSize();
        return FPosition >= FKnownSize;
    }
    const std::ptrdiff_t got = detail::ReadFully(FHandle, &FLookahead, 1);
    if (got < 0) Fail("reading");
    FHasLookahead = got == 1;
    FAtEnd = !FHasLookahead;
    return FAtEnd;
}

std::int64_t TUntypedFile::FileSize() const {
    struct stat info {};
    if (::fstat(FHandle, &info) != 0) Fail("reading");
    return static_cast<std::int64_t>(info.st_size);
}

bool TUntypedFile::IsSameFile(const TUntypedFile& other) const {
    return IsOpen() && other.IsOpen() && FRegular && other.FRegular && FDevice == other.FDevice &&
           FInode == other.FInode;
}

}  // namespace Vcl
