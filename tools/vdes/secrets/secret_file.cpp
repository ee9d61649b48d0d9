// SPDX-License-Identifier: MIT
#include "tools/vdes/secrets/secret_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <utility>

#include "tools/common/path_walk.h"
#include "tools/vdes/files/entry_owner.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A descriptor of the caller's own, as fd:N.
bool OwnDescriptorName(const std::string& path) {
    return path == "/dev/stdin" || StartsWith(path, "/dev/fd/") || StartsWith(path, "/proc/self/fd/");
}

// Someone other than the caller and root can add, remove or rename entries there.
bool OthersCanWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !OwnedByCallerOrRoot(folder);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

int OpenSecretFile(const std::string& path, const std::string& source, SecretKind kind) {
    const std::string no = std::string("no ") + NameOf(kind) + ": ";
    const std::string file = std::string(NameOf(kind)) + " file " + path;
    const auto refused = [&](const std::string& reason) { return Failure(ExitNoKey, no + file + " " + reason + " (" + source + " refused)"); };
    const auto failed = [&](int error) { return Failure(ExitNoKey, no + "cannot open " + file, error); };
    // A terminal named there must not become the controlling terminal of a process without one.
    constexpr int ReadFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    if (OwnDescriptorName(path)) {
        const int fd = open(path.c_str(), ReadFlags);
        if (fd < 0) throw failed(errno);
        return fd;
    }
    // Every name on the way walked (tools/common/path_walk.h): a link is another user's choice of
    // where the path goes unless the caller, root or its folder's owner (in a folder no one else
    // can write) made it.
    const auto walked = [&](const std::function<Tools::PathEntry()>& walk) {
        try {
            return walk();
        } catch (const Tools::PathError& error) {
            if (error.Errno() != 0) throw failed(error.Errno());
            throw Failure(ExitNoKey, no + error.Link() + " on the way to " + file +
                                         " is a symbolic link that another user owns (" + source + " refused)");
        }
    };
    Tools::PathEntry at = walked([&] { return Tools::WalkToEntry(path); });
    if (at.entry.Get() < 0) throw failed(ENOENT);
    if (S_ISLNK(at.info.st_mode)) {
        if (!Tools::MayFollowLink(at.info, at.folder_info)) throw refused("is a symbolic link that another user owns");
        at = walked([&] { return Tools::FollowLink(std::move(at)); });
        if (at.entry.Get() < 0) throw failed(ENOENT);
    }
    const struct stat& info = at.info;
    // What the file is, checked before it is opened (no named pipe of another user's waited on).
    if (!OwnedByCallerOrRoot(info) && (at.folder.Get() < 0 || OthersCanWrite(at.folder_info)))
        throw refused("is another user's, in a folder others can write");
    // As ssh takes a private key: a file others may read or write is no secret, or not the
    // caller's choice; a second name may be another user's link to a file of the caller's.
    if (S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        throw refused("has mode " + ModeText(info.st_mode) + ", open to other users: make it the owner's alone (chmod 600 " +
                      path + ")");
    if (S_ISREG(info.st_mode) && info.st_nlink > 1)
        throw refused("has " + std::to_string(info.st_nlink) + " names (hard links), and another user may have made one: "
                      "give the key a file of its own (cp it to a new file, chmod 600)");
    int fd = Reopen(at.entry.Get(), ReadFlags);
    if (fd < 0 && errno == ENOENT && at.folder.Get() >= 0) {
        // No /proc: by name in the folder reached, then checked to be the same file.
        fd = openat(at.folder.Get(), at.name.c_str(), ReadFlags | O_NOFOLLOW);
        struct stat opened {};
        if (fd >= 0 && (fstat(fd, &opened) != 0 || !SameFile(opened, info))) {
            close(fd);
            throw refused("was replaced while it was opened");
        }
    }
    if (fd < 0) throw failed(errno);
    return fd;
}

}  // namespace Vdes
