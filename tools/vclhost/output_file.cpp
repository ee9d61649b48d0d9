// SPDX-License-Identifier: MIT
#include "output_file.h"
#include "tools/common/descriptor.h"
#include "tools/common/path_walk.h"
#include "tools/common/system_calls.h"
#include "tools/common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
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
    if (!Tools::WriteUninterrupted(fd, bytes.data(), bytes.size())) Fail("cannot write", file, errno);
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

// A path walked as path_walk.h walks it, its failure told as the output's.
Tools::PathEntry Walked(const std::string& file, const std::function<Tools::PathEntry()>& walk) {
    try {
        return walk();
    } catch (const Tools::PathError& error) {
        if (error.Errno() != 0) Fail("cannot create", file, error.Errno());
        Refuse(file, "it goes through " + error.Link() + ", a symbolic link of another user's");
    }
}

// The special file or (`regular_too`) regular file `entry` (O_PATH) stands for, opened for writing
// through that descriptor without waiting (a FIFO with no reader is refused).
int OpenThrough(int entry, const std::string& file) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", entry);
    const int fd = ::open(self, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) Refuse(file, "no process reads the FIFO");
    if (fd < 0) Fail("cannot open", file, errno);
    return fd;
}

}  // namespace

void WriteOutputFile(const std::string& file_name, std::span<const std::uint8_t> bytes) {
    Tools::PathEntry at = Walked(file_name, [&] { return Tools::WalkToEntry(file_name); });
    if (at.name == "." || at.name == "..") Refuse(file_name, "not a file name");
    const Tools::Descriptor folder(at.folder.Release());
    const std::string base = at.name;
    if (at.entry.Get() >= 0) {
        const struct stat& info = at.info;
        if (S_ISLNK(info.st_mode)) {
            // Followed, every link on the way by the same rule, only when the link is the user's
            // or root's, or in a folder of theirs no one else can write (as /dev/stdout): then
            // what it leads to is written into. Any other link is replaced below.
            if (Tools::MayFollowLink(info, at.folder_info)) {
                at.folder.Reset(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
                if (at.folder.Get() < 0) Fail("cannot write", file_name, errno);
                const Tools::PathEntry reached = Walked(file_name, [&] { return Tools::FollowLink(std::move(at)); });
                if (reached.entry.Get() < 0) Refuse(file_name, "a symbolic link that points to nothing");
                if (S_ISFIFO(reached.info.st_mode) && reached.info.st_uid != ::geteuid())
                    Refuse(file_name, "a FIFO of another user's");
                WriteIntoOpened(OpenThrough(reached.entry.Get(), file_name), bytes, file_name, true);
                return;
            }
        } else if (!S_ISREG(info.st_mode)) {
            if (S_ISFIFO(info.st_mode) && info.st_uid != ::geteuid()) Refuse(file_name, "a FIFO of another user's");
            if (WriteIntoOpened(OpenThrough(at.entry.Get(), file_name), bytes, file_name, false)) return;
            Refuse(file_name, "it changed while it was opened");
        }
    }

    // A new file of the user's, which takes the name once written whole.
    try {
        Tools::WholeFile file(folder.Get(), base, 0666);
        WriteAll(file.Fd(), bytes, file_name);
        file.Commit(Tools::WholeFile::Place::Replace, Tools::WholeFile::Sync::None);
    } catch (const Tools::WholeFileError& error) {
        if (error.What() == Tools::WholeFileError::Kind::TemporaryReplaced) Refuse(file_name, "its temporary file was replaced");
        Fail("cannot replace", file_name, error.Errno());
    }
}

}  // namespace VclHost
