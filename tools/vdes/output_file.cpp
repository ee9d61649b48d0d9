#include "tools/vdes/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>
#include <vector>

#include "tools/vdes/failure.h"
#include "tools/vdes/interrupt.h"

namespace Vdes {

namespace {

// The permissions the result gets: those of the file it replaces, else what a plain create gives.
mode_t ResultMode(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) {
    if (path == "-") {
        name_ = "standard output";
        terminal_ = isatty(fd_) == 1;
        return;
    }
    name_ = path;
    struct stat info {};
    replaces_ = stat(path.c_str(), &info) == 0;
    if (replaces_) {
        if (S_ISDIR(info.st_mode)) throw Failure(ExitIo, ErrnoMessage("cannot write " + path, EISDIR));
        if (!S_ISREG(info.st_mode)) {
            // A device or a named pipe (/dev/null, a FIFO) is written as it is: a file renamed over
            // it would replace the device.
            fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) throw Failure(ExitIo, ErrnoMessage("cannot write " + path, errno));
            owned_ = true;
            terminal_ = isatty(fd_) == 1;
            return;
        }
    }
    // The temporary file goes beside the file a symbolic link points to, so the rename keeps the link.
    std::string target = path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    target_ = target;

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + base + ".vdes-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd_ < 0) throw Failure(ExitIo, ErrnoMessage("cannot write " + path, errno));
    temp_path_ = buffer.data();
    SetPendingTempFile(temp_path_.c_str());
    fchmod(fd_, ResultMode(target));
}

OutputFile::~OutputFile() {
    Discard();
    if (owned_ && fd_ >= 0) close(fd_);
}

void OutputFile::Discard() noexcept {
    if (temp_path_.empty()) return;
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    unlink(temp_path_.c_str());
    SetPendingTempFile(nullptr);
    temp_path_.clear();
}

void OutputFile::Commit() {
    if (owned_) {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) throw Failure(ExitIo, ErrnoMessage("cannot write " + name_, errno));
        return;
    }
    if (temp_path_.empty()) return;
    // Replacing a file: its new content must be on disk before the rename, or a crash could leave
    // neither version. A new file has nothing to lose and skips the cost.
    if (replaces_ && fsync(fd_) != 0 && errno != EINVAL) throw Failure(ExitIo, ErrnoMessage("cannot write " + name_, errno));
    int error = close(std::exchange(fd_, -1)) != 0 ? errno : 0;
    if (error == 0 && rename(temp_path_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) {
        Discard();
        throw Failure(ExitIo, ErrnoMessage("cannot write " + name_, error));
    }
    SetPendingTempFile(nullptr);
    temp_path_.clear();
}

}  // namespace Vdes
