// SPDX-License-Identifier: MIT
#include "vcl/package_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "vcl/errors.h"

namespace Vcl {

namespace {

// Decides whether an already open file sits where only the user or root could have put it. Both
// entry points run one shared walk and differ in the message their callback throws. The walk
// checks the file through its descriptor, asks the kernel for its present path, opens that folder
// and climbs to the root. The callback must throw: if it returned, the walk would go on as though
// the check had passed. The caller keeps ownership of the file's descriptor.
class TFolder {
public:
    explicit TFolder(int fd) noexcept : FFd(fd) {}
    ~TFolder() {
        if (FFd >= 0) ::close(FFd);
    }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;
    int Get() const noexcept { return FFd; }
    int Release() noexcept { return std::exchange(FFd, -1); }
    // Closes the old folder before storing the new one, so `fd` must not be the descriptor already
    // held.
    void Reset(int fd) noexcept {
        if (FFd >= 0) ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

bool OwnedByUserOrRoot(const struct stat& info) noexcept { return info.st_uid == 0 || info.st_uid == ::geteuid(); }
// Group write counts too: mode 0775 is refused, 0755 passes.
bool WritableByOthers(const struct stat& info) noexcept { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The kernel's name for the open file `handle`: an absolute path, " (deleted)" appended when
// the file has no name any more.
std::string NameOf(int handle) {
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    std::string name(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), name.data(), name.size());
        if (n < 0) return {};
        // readlink cuts a long name without an error, so a result that fills the buffer may be
        // incomplete: 256 bytes returned means another try with 512.
        if (static_cast<std::size_t>(n) < name.size()) {
            name.resize(static_cast<std::size_t>(n));
            return name;
        }
        name.resize(name.size() * 2);
    }
}

// Checks the open file `handle` by the rule; `refuse` raises with the reason. Returns the folder
// it is in.
template <class Refuse>
std::string CheckLocation(int handle, const Refuse& refuse) {
    struct stat file {};
    if (::fstat(handle, &file) != 0) refuse(std::generic_category().message(errno));
    if (!OwnedByUserOrRoot(file)) refuse("it belongs to another user");
    if (WritableByOthers(file)) refuse("it is writable by other users");

    const std::string name = NameOf(handle);
    if (name.empty() || name[0] != '/') {
        if (::access("/proc/self/fd", F_OK) != 0) refuse("/proc is not mounted");
        refuse("the folder it is in cannot be told");
    }
    const std::size_t slash = name.find_last_of('/');
    // "/a/p.so" gives folder "/a"; for "/p.so" the slash is at 0 and the substring would be empty,
    // hence "/".
    const std::string folder_name = slash == 0 ? "/" : name.substr(0, slash);
    // The folder that name leads to must hold this very file, or the name is not where it is.
    TFolder folder(::open(folder_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat entry {};
    // Without following links, a symlink now standing under that name shows its own inode and does
    // not match.
    if (folder.Get() < 0 || ::fstatat(folder.Get(), name.substr(slash + 1).c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        entry.st_dev != file.st_dev || entry.st_ino != file.st_ino)
        refuse("it was moved or removed while it was opened");

    struct stat info {};
    if (::fstat(folder.Get(), &info) != 0) refuse(std::generic_category().message(errno));
    if (!OwnedByUserOrRoot(info)) refuse("its folder " + folder_name + " belongs to another user");
    if (WritableByOthers(info)) refuse("its folder " + folder_name + " is writable by other users");
    // The parents, as the kernel reaches them through "..", up to the root.
    for (;;) {
        TFolder parent(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (parent.Get() < 0 || ::fstat(parent.Get(), &above) != 0) refuse(std::generic_category().message(errno));
        // The root is its own "..", so meeting the same device and inode again ends the climb,
        // with the root already checked.
        if (above.st_dev == info.st_dev && above.st_ino == info.st_ino) return folder_name;
        if (!OwnedByUserOrRoot(above)) refuse("a parent of its folder " + folder_name + " belongs to another user");
        // Mode 1777 passes here and 0777 does not; the file's own folder gets no such sticky
        // exemption.
        if (WritableByOthers(above) && (above.st_mode & S_ISVTX) == 0)
            refuse("a parent of its folder " + folder_name + " is writable by other users");
        info = above;
        // `folder` and `info` must advance together, as the next round compares the new parent
        // with `info`.
        folder.Reset(parent.Release());
    }
}

}  // namespace

std::string CheckPackageLocation(int handle, const std::string& file_name) {
    return CheckLocation(handle, [&](const std::string& reason) {
        throw EPackageError("cannot load package " + file_name + ": " + reason);
    });
}

void CheckLibraryBeside(int handle, const std::string& library, const std::string& file_name) {
    CheckLocation(handle, [&](const std::string& reason) {
        throw EPackageError("cannot load package " + file_name + ": " + library + " beside it: " + reason);
    });
}

}  // namespace Vcl
