// SPDX-License-Identifier: MIT
#include "output_file.h"
#include "tools/common/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace VclHost {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& file, int error) {
    throw std::runtime_error(what + " " + file + ": " + std::generic_category().message(error));
}

[[noreturn]] void Refuse(const std::string& file, const std::string& reason) {
    throw std::runtime_error("cannot write " + file + ": " + reason);
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& file) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("cannot write", file, errno);
        done += static_cast<std::size_t>(n);
    }
}

// Writes into an open device or FIFO, blocking from now on.
void WriteInto(int fd, std::span<const std::uint8_t> bytes, const std::string& file) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) Fail("cannot write", file, errno);
    WriteAll(fd, bytes, file);
    if (::close(fd) != 0) Fail("cannot write", file, errno);
}

// An open character device, a FIFO of the user's, or (`regular_too`) a regular file, emptied
// first: written into; false for a regular file otherwise.
bool WriteIntoOpened(int fd, std::span<const std::uint8_t> bytes, const std::string& file, bool regular_too) {
    Tools::Descriptor held(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail("cannot write", file, errno);
    if (S_ISREG(info.st_mode)) {
        if (!regular_too) return false;
        if (::ftruncate(fd, 0) != 0) Fail("cannot write", file, errno);
    } else if (S_ISFIFO(info.st_mode) && info.st_uid != ::geteuid()) {
        Refuse(file, "a FIFO of another user's");
    } else if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        Refuse(file, "not a regular file");
    }
    WriteInto(held.Release(), bytes, file);
    return true;
}

// Opens an existing special file for writing without waiting (a FIFO with no reader is refused).
int OpenSpecial(int folder, const std::string& base, int extra, const std::string& file) {
    const int fd = ::openat(folder, base.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | extra);
    if (fd < 0 && errno == ENXIO) Refuse(file, "no process reads the FIFO");
    if (fd < 0) Fail("cannot open", file, errno);
    return fd;
}

}  // namespace

void WriteOutputFile(const std::string& file_name, std::span<const std::uint8_t> bytes) {
    const std::size_t slash = file_name.find_last_of('/');
    const std::string folder_name = slash == std::string::npos ? "." : slash == 0 ? "/" : file_name.substr(0, slash);
    const std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") Refuse(file_name, "not a file name");
    Tools::Descriptor folder(::open(folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) Fail("cannot create", file_name, errno);

    struct stat info {};
    if (::fstatat(folder.Get(), base.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // Followed, by the kernel (its protections apply), only when the link is the user's or
            // root's in a folder where no one else can put another in its place (as /dev/stdout):
            // then what it leads to is written into. Any other link is replaced below.
            struct stat in_folder {};
            if (::fstat(folder.Get(), &in_folder) != 0) Fail("cannot write", file_name, errno);
            const bool others_write = (in_folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (in_folder.st_mode & S_ISVTX) == 0;
            if ((info.st_uid == ::geteuid() || info.st_uid == 0) && !others_write) {
                WriteIntoOpened(OpenSpecial(folder.Get(), base, 0, file_name), bytes, file_name, true);
                return;
            }
        } else if (!S_ISREG(info.st_mode)) {
            if (S_ISFIFO(info.st_mode) && info.st_uid != ::geteuid()) Refuse(file_name, "a FIFO of another user's");
            if (WriteIntoOpened(OpenSpecial(folder.Get(), base, O_NOFOLLOW, file_name), bytes, file_name, false)) return;
            Refuse(file_name, "it changed while it was opened");
        }
    } else if (errno != ENOENT) {
        Fail("cannot write", file_name, errno);
    }

    // A new file of the user's, which takes the name once written whole.
    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        temporary = "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
        fd = ::openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) Fail("cannot create", file_name, errno);
    }
    Tools::Descriptor file(fd);
    try {
        WriteAll(fd, bytes, file_name);
        if (::close(file.Release()) != 0) Fail("cannot write", file_name, errno);
        if (::renameat(folder.Get(), temporary.c_str(), folder.Get(), base.c_str()) != 0) Fail("cannot replace", file_name, errno);
    } catch (...) {
        ::unlinkat(folder.Get(), temporary.c_str(), 0);
        throw;
    }
}

}  // namespace VclHost
