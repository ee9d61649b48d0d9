// SPDX-License-Identifier: MIT
// A copy of an input that can be read only once (a pipe, a terminal), in an unnamed temporary
// file that can be read again. Only ciphertext goes there: nothing secret touches the disk.
#pragma once

#include <string>

namespace Vdes {

class SpoolFile {
public:
    // Copies everything `fd` delivers into a new unnamed file in $TMPDIR (or /tmp), then rewinds
    // it. Throws Failure(ExitIo) naming `name` or the folder.
    SpoolFile(int fd, const std::string& name);
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    int Fd() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace Vdes
