// SPDX-License-Identifier: MIT
#include "tools/vdes/secrets/secret_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tools/vdes/files/entry_owner.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

struct Closing {
    ~Closing() {
        if (fd >= 0) close(fd);
    }
    int fd;
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A descriptor of the caller's own, as fd:N.
bool OwnDescriptorName(const std::string& path) {
    return path == "/dev/stdin" || StartsWith(path, "/dev/fd/") || StartsWith(path, "/proc/self/fd/");
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Someone other than the caller and root can add, remove or rename entries there. Unknown counts
// as shared.
bool OthersCanWrite(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return true;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !OwnedByCallerOrRoot(info);
}

// Where the open file really is, for its folder.
std::string RealPath(int fd, const std::string& named) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(self, target, sizeof target - 1);
    if (n <= 0 || target[0] != '/') return named;
    return std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

int OpenSecretFile(const std::string& path, const std::string& source, SecretKind kind) {
    const std::string no = std::string("no ") + NameOf(kind) + ": ";
    const auto refused = [&](const std::string& reason) {
        return Failure(ExitNoKey, no + NameOf(kind) + " file " + path + " " + reason + " (" + source + " refused)");
    };
    // A terminal named there must not become the controlling terminal of a process without one.
    constexpr int ReadFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    if (OwnDescriptorName(path)) {
        const int fd = open(path.c_str(), ReadFlags);
        if (fd < 0) throw Failure(ExitNoKey, no + "cannot open " + NameOf(kind) + " file " + path, errno);
        return fd;
    }
    // The folders on the way, by name: a link the kernel follows there is another user's choice of
    // where the path goes when it is neither the caller's nor root's and sits in a shared folder.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        struct stat info {};
        if (lstat(prefix.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !OwnedByCallerOrRoot(info) &&
            OthersCanWrite(FolderOf(prefix)))
            throw Failure(ExitNoKey, no + prefix + " on the way to " + NameOf(kind) + " file " + path +
                                         " is a symbolic link that another user owns (" + source + " refused)");
    }
    // The last name: a link is followed by the kernel, only when the caller or root owns it.
    Closing entry{open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (entry.fd < 0) throw Failure(ExitNoKey, no + "cannot open " + NameOf(kind) + " file " + path, errno);
    struct stat info {};
    if (fstat(entry.fd, &info) != 0) throw Failure(ExitNoKey, no + "cannot open " + NameOf(kind) + " file " + path, errno);
    const bool link = S_ISLNK(info.st_mode);
    if (link) {
        if (!OwnedByCallerOrRoot(info)) throw refused("is a symbolic link that another user owns");
        Closing target{open(path.c_str(), O_PATH | O_CLOEXEC)};
        if (target.fd < 0) throw Failure(ExitNoKey, no + "cannot open " + NameOf(kind) + " file " + path, errno);
        struct stat now {};
        if (lstat(path.c_str(), &now) != 0 || !SameFile(now, info)) throw refused("was replaced while it was followed");
        std::swap(entry.fd, target.fd);
        if (fstat(entry.fd, &info) != 0)
            throw Failure(ExitNoKey, no + "cannot open " + NameOf(kind) + " file " + path, errno);
    }
    // What the file is, checked before it is opened (no named pipe of another user's waited on).
    if (!OwnedByCallerOrRoot(info) && OthersCanWrite(FolderOf(RealPath(entry.fd, path))))
        throw refused("is another user's, in a folder others can write");
    // As ssh for a private key: whoever else can write the file chooses the secret.
    if (S_ISREG(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw refused("is writable by others (chmod go-w)");
    int fd = Reopen(entry.fd, ReadFlags);
    if (fd < 0 && errno == ENOENT) {
        // No /proc: by name, then checked to be the same file.
        fd = open(path.c_str(), ReadFlags | (link ? 0 : O_NOFOLLOW));
        struct stat opened {};
        if (fd >= 0 && (fstat(fd, &opened) != 0 || !SameFile(opened, info))) {
            close(fd);
            throw refused("was replaced while it was opened");
        }
    }
    if (fd < 0) throw Failure(ExitNoKey, no + "cannot open " + NameOf(kind) + " file " + path, errno);
    return fd;
}

}  // namespace Vdes
