// SPDX-License-Identifier: MIT
#include "tools/vdes/process/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {
bool closed_at_start[3] = {false, false, false};
}  // namespace

bool ReserveStandardDescriptors() noexcept {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_at_start[fd] = true;
        // A descriptor that only holds the number: every read and write on it fails (EBADF), and
        // reopening it by name (/dev/stdin, /proc/self/fd/N) gives a folder, which no command
        // takes as its input or output. The lowest free number is fd itself, the ones below it
        // being open by now. Not close-on-exec, as a standard descriptor never is.
        const int placeholder = open("/", O_PATH | O_DIRECTORY);
        if (placeholder < 0) return false;
        if (placeholder != fd) {
            const int moved = dup2(placeholder, fd);
            close(placeholder);
            if (moved != fd) return false;
        }
    }
    return true;
}

bool ClosedAtStart(int fd) noexcept { return fd >= 0 && fd < 3 && closed_at_start[fd]; }

void RequireStandardInput() {
    if (ClosedAtStart(0)) throw Failure(ExitIo, "cannot read standard input: it is closed");
}

void RequireStandardOutput() {
    if (ClosedAtStart(1)) throw Failure(ExitIo, "cannot write standard output: it is closed");
}

}  // namespace Vdes
