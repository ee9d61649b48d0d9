// SPDX-License-Identifier: MIT
#include "tools/vdes/files/spool_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

// An unnamed file in `folder`: O_TMPFILE where the file system has it, else a fresh name that is
// removed at once.
int UnnamedFile(const std::string& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/vdes-spool-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

}  // namespace

SpoolFile::SpoolFile(int fd, const std::string& name) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir == '/' ? tmpdir : "/tmp";
    fd_ = UnnamedFile(folder);
    if (fd_ < 0) throw Failure(ExitIo, "cannot make a temporary copy of " + name + " in " + folder, errno);
    std::vector<char> piece(64 * 1024);
    try {
        while (const std::size_t n = ReadSome(fd, piece.data(), piece.size(), name))
            WriteAll(fd_, piece.data(), n, "the temporary copy of " + name + " in " + folder);
    } catch (...) {
        close(fd_);
        throw;
    }
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        const int error = errno;
        close(fd_);
        throw Failure(ExitIo, "cannot read the temporary copy of " + name, error);
    }
}

SpoolFile::~SpoolFile() { close(fd_); }

}  // namespace Vdes
