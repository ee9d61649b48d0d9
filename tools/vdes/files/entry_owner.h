// SPDX-License-Identifier: MIT
// Whose a file or link is, for the rules that keep another user's entries in a shared folder (as
// /tmp) from deciding what the tool reads or writes, whatever fs.protected_* says: a symbolic link
// is followed only when the caller or root owns it, a named pipe is written only when the caller
// owns it, an existing file another user owns is replaced by the caller's own.
#pragma once

#include <sys/stat.h>

namespace Vdes {

// Owned by the process's effective user.
bool OwnedByCaller(const struct stat& info) noexcept;
// Owned by the effective user or by root.
bool OwnedByCallerOrRoot(const struct stat& info) noexcept;

// The file that `path_fd` (an O_PATH descriptor) stands for, opened again with `flags` through
// /proc/self/fd: that very file, whatever its name leads to now. -1 with errno set (ENOENT where
// /proc is not mounted).
int Reopen(int path_fd, int flags) noexcept;

// The same file: device and inode.
inline bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace Vdes
