// SPDX-License-Identifier: MIT
#include "tools/vdes/files/input_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tools/vdes/files/entry_owner.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/own_descriptor.h"
#include "tools/vdes/process/standard_streams.h"

namespace Vdes {

namespace {

// A descriptor closed when it goes.
struct Closing {
    ~Closing() {
        if (fd >= 0) close(fd);
    }
    int fd;
};

// Opens `path` for reading once what it is has been checked through an O_PATH descriptor, so a
// named pipe or device that is refused is never opened (no wait for a writer, no device opened).
// A symbolic link is followed by the kernel (its own protections apply), only when the caller or
// root owns it, and among FILE... only with -f; FILE... takes regular files only.
int OpenChecked(const std::string& path, const InputChoices& choices) {
    const auto refused = [&path](const std::string& reason) { return Failure(ExitIo, path + " " + reason); };
    Closing entry{open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (entry.fd < 0) throw Failure(ExitIo, "cannot read " + path, errno);
    struct stat info {};
    if (fstat(entry.fd, &info) != 0) throw Failure(ExitIo, "cannot read " + path, errno);
    const bool link = S_ISLNK(info.st_mode);
    if (link) {
        if (!OwnedByCallerOrRoot(info)) throw refused("is a symbolic link that another user owns: not followed");
        if (choices.one_of_many && !choices.force) throw refused("is a symbolic link (-f follows it)");
        Closing target{open(path.c_str(), O_PATH | O_CLOEXEC)};
        if (target.fd < 0) throw Failure(ExitIo, "cannot read " + path, errno);
        struct stat now {};
        if (lstat(path.c_str(), &now) != 0 || !SameFile(now, info)) throw refused("was replaced while it was followed");
        std::swap(entry.fd, target.fd);
        if (fstat(entry.fd, &info) != 0) throw Failure(ExitIo, "cannot read " + path, errno);
    }
    if (S_ISDIR(info.st_mode)) throw Failure(ExitIo, "cannot read " + path, EISDIR);
    if (choices.one_of_many && !S_ISREG(info.st_mode)) throw refused("is not a regular file");
    int fd = Reopen(entry.fd, O_RDONLY | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        // No /proc: by name, then checked to be the same file.
        fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
        struct stat opened {};
        if (fd >= 0 && (fstat(fd, &opened) != 0 || !SameFile(opened, info))) {
            close(fd);
            throw refused("was replaced while it was opened");
        }
    }
    if (fd < 0) throw Failure(ExitIo, "cannot read " + path, errno);
    return fd;
}

}  // namespace

InputFile::InputFile(const std::string& path, const InputChoices& choices) {
    const std::optional<int> own = OwnDescriptor(path);
    if (path == "-") {
        name_ = "standard input";
    } else if (own) {
        // Read from where it stands, as standard input is; one closed at start holds a placeholder.
        name_ = path;
        fd_ = *own;
        if (fcntl(fd_, F_GETFL) < 0 || ClosedAtStart(fd_)) throw Failure(ExitIo, "cannot read " + path, EBADF);
    } else {
        name_ = path;
        fd_ = OpenChecked(path, choices);
        owned_ = true;
    }
    struct stat info {};
    if (fstat(fd_, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            if (owned_) close(fd_);
            throw Failure(ExitIo, "cannot read " + name_, EISDIR);
        }
        if (S_ISREG(info.st_mode)) {
            // What is left from where the descriptor stands: a shell may have read part of it.
            const off_t at = owned_ ? 0 : std::max<off_t>(lseek(fd_, 0, SEEK_CUR), 0);
            size_ = static_cast<std::uint64_t>(std::max<off_t>(info.st_size - at, 0));
            regular_ = true;
            mode_ = info.st_mode & 07777;
            device_ = info.st_dev;
            inode_ = info.st_ino;
        }
    }
    terminal_ = isatty(fd_) == 1;
}

InputFile::~InputFile() {
    if (owned_) close(fd_);
}

}  // namespace Vdes
