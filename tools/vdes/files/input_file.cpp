#include "tools/vdes/files/input_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/own_descriptor.h"
#include "tools/vdes/process/standard_streams.h"

namespace Vdes {

InputFile::InputFile(const std::string& path) {
    const std::optional<int> own = OwnDescriptor(path);
    if (path == "-") {
        name_ = "standard input";
    } else if (own) {
        // Read from where it stands, as standard input is; one closed at start holds a placeholder.
        name_ = path;
        fd_ = *own;
        if (fcntl(fd_, F_GETFL) < 0 || ClosedAtStart(fd_)) throw Failure(ExitIo, "cannot read " + path, EBADF);
    } else {
        name_ = path;
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) throw Failure(ExitIo, "cannot read " + path, errno);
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
