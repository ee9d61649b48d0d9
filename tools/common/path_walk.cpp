// SPDX-License-Identifier: MIT
#include "tools/common/path_walk.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <string_view>
#include <utility>

namespace Tools {

namespace {

constexpr int MaxLinks = 40;  // as the kernel's MAXSYMLINKS

bool OnProc(int folder) {
    struct statfs info {};
    return fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

std::string ReadLink(int link_fd) {
    char text[PATH_MAX + 1];
    const ssize_t n = readlinkat(link_fd, "", text, PATH_MAX);
    if (n < 0) throw PathError(errno, "");
    return std::string(text, static_cast<std::size_t>(n));
}

class Walk {
public:
    // Holds the folder `path` starts from: / for an absolute path, else `from` (-1: the current one).
    Walk(int from, std::string_view path) {
        const bool absolute = !path.empty() && path[0] == '/';
        folder_.Reset(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!absolute && from >= 0) folder_.Reset(fcntl(from, F_DUPFD_CLOEXEC, 0));
        if (folder_.Get() < 0) throw PathError(errno, "");
    }

    // Enters every folder of `path` but the last name, which it returns.
    std::string ToLastName(std::string_view path, const std::string& shown_before) {
        std::size_t start = 0;
        for (std::size_t slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1) {
            const std::string_view name = path.substr(start, slash - start);
            Enter(std::string(name), shown_before + std::string(path.substr(0, slash)));
        }
        return std::string(path.substr(start));
    }

    // The entry `name` of the folder held, not followed.
    PathEntry Entry(std::string name) {
        PathEntry at;
        at.name = name.empty() ? "." : std::move(name);
        if (fstat(folder_.Get(), &at.folder_info) != 0) throw PathError(errno, "");
        at.entry.Reset(openat(folder_.Get(), at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (at.entry.Get() < 0 && errno != ENOENT) throw PathError(errno, "");
        if (at.entry.Get() >= 0 && fstat(at.entry.Get(), &at.info) != 0) throw PathError(errno, "");
        at.folder = std::move(folder_);
        return at;
    }

    int links = 0;

private:
    // Moves into the folder `name` of the folder held, or where the link `name` leads.
    void Enter(const std::string& name, const std::string& shown) {
        if (name.empty() || name == ".") return;
        Descriptor next(openat(folder_.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (next.Get() < 0 || fstat(next.Get(), &info) != 0) throw PathError(errno, "");
        if (S_ISDIR(info.st_mode)) {
            folder_ = std::move(next);
            return;
        }
        if (!S_ISLNK(info.st_mode)) throw PathError(ENOTDIR, "");
        CheckLink(info, shown);
        if (OnProc(folder_.Get())) {
            folder_.Reset(openat(folder_.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folder_.Get() < 0) throw PathError(errno, "");
            return;
        }
        const std::string text = ReadLink(next.Get());
        if (text.empty()) throw PathError(ENOENT, "");
        if (text[0] == '/') folder_.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder_.Get() < 0) throw PathError(errno, "");
        const std::string last = ToLastName(text, "");
        Enter(last.empty() ? "." : last, text);
    }

public:
    void CheckLink(const struct stat& link, const std::string& shown) {
        struct stat folder {};
        if (fstat(folder_.Get(), &folder) != 0) throw PathError(errno, "");
        if (!MayFollowLink(link, folder)) throw PathError(0, shown);
        if (++links > MaxLinks) throw PathError(ELOOP, "");
    }

    Descriptor folder_;
};

}  // namespace

bool MayFollowLink(const struct stat& link, const struct stat& folder) noexcept {
    const auto trusted = [](uid_t owner) { return owner == geteuid() || owner == 0; };
    return trusted(link.st_uid) || (trusted(folder.st_uid) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0);
}

PathError::PathError(int error, std::string link)
    : std::runtime_error(link.empty() ? "cannot walk the path" : link + " is a symbolic link that may not be followed"),
      errno_(error),
      link_(std::move(link)) {}

PathEntry WalkToEntry(const std::string& path) {
    if (path.empty()) throw PathError(ENOENT, "");
    Walk walk(-1, path);
    std::string last = walk.ToLastName(path, "");
    return walk.Entry(std::move(last));
}

PathEntry FollowLink(PathEntry link) {
    int links = 0;
    std::string shown = link.name;
    while (link.entry.Get() >= 0 && S_ISLNK(link.info.st_mode)) {
        Walk walk(link.folder.Get(), ".");
        walk.links = links;
        walk.CheckLink(link.info, shown);
        if (OnProc(link.folder.Get())) {
            // A link /proc makes (a descriptor's, a process's folder): the kernel follows it.
            PathEntry reached;
            reached.entry.Reset(openat(link.folder.Get(), link.name.c_str(), O_PATH | O_CLOEXEC));
            if (reached.entry.Get() < 0 && errno == ENOENT) return reached;
            if (reached.entry.Get() < 0 || fstat(reached.entry.Get(), &reached.info) != 0) throw PathError(errno, "");
            char self[32];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", reached.entry.Get());
            char where[PATH_MAX + 1];
            const ssize_t n = readlink(self, where, PATH_MAX);
            if (n <= 0 || where[0] != '/' || !(S_ISREG(reached.info.st_mode) || S_ISDIR(reached.info.st_mode))) return reached;
            PathEntry named = WalkToEntry(std::string(where, static_cast<std::size_t>(n)));
            if (named.entry.Get() < 0 || named.info.st_dev != reached.info.st_dev || named.info.st_ino != reached.info.st_ino)
                return reached;
            return named;
        }
        const std::string text = ReadLink(link.entry.Get());
        if (text.empty()) throw PathError(ENOENT, "");
        Walk target(link.folder.Get(), text);
        target.links = walk.links;
        std::string last = target.ToLastName(text, "");
        links = target.links;
        shown = text;
        link = target.Entry(std::move(last));
    }
    return link;
}

Descriptor OpenWalked(const std::string& path, int flags) {
    PathEntry at = WalkToEntry(path);
    if (at.entry.Get() >= 0 && S_ISLNK(at.info.st_mode)) {
        if (!MayFollowLink(at.info, at.folder_info)) throw PathError(0, path);
        at = FollowLink(std::move(at));
    }
    if (at.entry.Get() < 0) throw PathError(ENOENT, "");
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", at.entry.Get());
    Descriptor opened(open(self, flags | O_CLOEXEC));
    if (opened.Get() < 0) throw PathError(errno, "");
    return opened;
}

}  // namespace Tools
