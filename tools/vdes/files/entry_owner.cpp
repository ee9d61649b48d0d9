// SPDX-License-Identifier: MIT
#include "tools/vdes/files/entry_owner.h"

#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

namespace Vdes {

bool OwnedByCaller(const struct stat& info) noexcept { return info.st_uid == geteuid(); }

bool OwnedByCallerOrRoot(const struct stat& info) noexcept { return info.st_uid == 0 || OwnedByCaller(info); }

int Reopen(int path_fd, int flags) noexcept {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", path_fd);
    return open(self, flags | O_CLOEXEC);
}

}  // namespace Vdes
