// SPDX-License-Identifier: MIT
#include "tools/vdes/files/input_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tools/common/path_walk.h"
#include "tools/vdes/files/entry_owner.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/own_descriptor.h"
#include "tools/vdes/process/standard_streams.h"

namespace Vdes {

namespace {

// A walk of the input's path, its failure told as the input's.
Tools::PathEntry Walked(const std::string& path, const std::function<Tools::PathEntry()>& walk) {
    try {
        return walk();
    } catch (const Tools::PathError& error) {
        if (error.Errno() != 0) throw Failure(ExitIo, "cannot read " + path, error.Errno());
        throw Failure(ExitIo, path + " goes through " + error.Link() + ", a symbolic link that another user owns: not followed");
    }
}

// Opens `path` for reading once what it is has been checked through an O_PATH descriptor, so a
// named pipe or device that is refused is never opened (no wait for a writer, no device opened).
// Every name of the path is walked by tools/common/path_walk.h: a symbolic link, on the way or
// at the end, is followed only when its owner is the caller or root, or its folder's owner in a
// folder no one else can write; at the end, among FILE..., only with -f. FILE... takes regular
// files only.
int OpenChecked(const std::string& path, const InputChoices& choices) {
    const auto refused = [&path](const std::string& reason) { return Failure(ExitIo, path + " " + reason); };
    Tools::PathEntry at = Walked(path, [&] { return Tools::WalkToEntry(path); });
    if (at.entry.Get() < 0) throw Failure(ExitIo, "cannot read " + path, ENOENT);
    if (S_ISLNK(at.info.st_mode)) {
        if (!Tools::MayFollowLink(at.info, at.folder_info)) throw refused("is a symbolic link that another user owns: not followed");
        if (choices.one_of_many && !choices.force) throw refused("is a symbolic link (-f follows it)");
        at = Walked(path, [&] { return Tools::FollowLink(std::move(at)); });
        if (at.entry.Get() < 0) throw Failure(ExitIo, "cannot read " + path, ENOENT);
    }
    const struct stat& info = at.info;
    if (S_ISDIR(info.st_mode)) throw Failure(ExitIo, "cannot read " + path, EISDIR);
    if (choices.one_of_many && !S_ISREG(info.st_mode)) throw refused("is not a regular file");
    int fd = Reopen(at.entry.Get(), O_RDONLY | O_NOCTTY);
    if (fd < 0 && errno == ENOENT && at.folder.Get() >= 0) {
        // No /proc: by name in the folder reached, then checked to be the same file.
        fd = openat(at.folder.Get(), at.name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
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
        // One of FILE... is a file by name, as "-" is not: a descriptor's name would take a pipe
        // or terminal for a file and put the output beside a device (/dev/stdin.des).
        if (choices.one_of_many)
            throw Failure(ExitIo, path + " is a descriptor of this process, not a file: give it with -i");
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
