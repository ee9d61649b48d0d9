#include "tools/vdes/files/output_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tools/vdes/files/input_file.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/interrupt.h"
#include "tools/vdes/process/own_descriptor.h"

namespace Vdes {

namespace {

bool SameFile(const struct stat& info, const InputFile* input) {
    return input != nullptr && input->IsRegular() && S_ISREG(info.st_mode) && info.st_dev == input->Device() &&
           info.st_ino == input->Inode();
}

// A name for a temporary file: short, so that it fits beside a name of any length.
std::string TemporaryName() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, 12> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
        throw Failure(ExitIo, "cannot make a temporary name", errno);
    std::string name = ".vdes-";
    for (const unsigned char r : random) name.push_back(Letters[r % (sizeof Letters - 1)]);
    return name;
}

constexpr const char* AlreadyExists = "already exists: not overwritten (use -f to overwrite it)";

mode_t PlainCreateMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const OutputChoices& choices)
    : keep_existing_(choices.keep_existing), input_(choices.input) {
    // A constructor that throws runs no destructor: what Open opened before it failed goes here.
    try {
        Open(path, choices);
    } catch (...) {
        Release();
        throw;
    }
}

OutputFile::~OutputFile() { Release(); }

void OutputFile::Release() noexcept {
    Discard();
    if (owned_ && fd_ >= 0) close(std::exchange(fd_, -1));
    if (folder_fd_ >= 0) close(std::exchange(folder_fd_, -1));
}

void OutputFile::Open(const std::string& path, const OutputChoices& choices) {
    if (path == "-") {
        name_ = "standard output";
        WriteInPlace(1, false);
        return;
    }
    name_ = path;
    if (const std::optional<int> fd = OwnDescriptor(path)) {
        if (fcntl(*fd, F_GETFL) < 0) Fail(EBADF);
        if (input_ != nullptr && *fd == input_->Fd()) Fail("is the input itself");
        WriteInPlace(*fd, false);
        return;
    }
    OpenFolder(path);
    struct stat info {};
    int found = fstatat(folder_fd_, base_.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    if (found == 0 && keep_existing_) Fail(AlreadyExists);
    if (found == 0 && S_ISLNK(info.st_mode)) {
        if (!choices.force) Fail("is a symbolic link (-f replaces the file it points to)");
        // The link's target as it resolves now; from here on only its folder and name are used.
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr && errno == ENOENT) Fail("is a symbolic link that points to nothing");
        if (resolved == nullptr) Fail(errno);
        const std::string target = resolved;
        std::free(resolved);
        close(std::exchange(folder_fd_, -1));
        OpenFolder(target);
        found = fstatat(folder_fd_, base_.c_str(), &info, AT_SYMLINK_NOFOLLOW);
        if (found == 0 && S_ISLNK(info.st_mode)) Fail("is a symbolic link that changed while it was followed");
    }
    if (found != 0 && errno != ENOENT) Fail(errno);
    if (found == 0) {
        if (S_ISDIR(info.st_mode)) Fail(EISDIR);
        if (!S_ISREG(info.st_mode)) {
            // A device or a named pipe: a file renamed over it would replace the device.
            const int fd = openat(folder_fd_, base_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) Fail(errno);
            WriteInPlace(fd, true);
            return;
        }
        if (SameFile(info, input_) && info.st_nlink > 1 && !choices.force) {
            const auto others = info.st_nlink - 1;
            Fail("has " + std::to_string(others) + (others == 1 ? " other link" : " other links") +
                 " that would keep the old contents (-f writes it anyway)");
        }
        replaces_ = true;
        owner_ = info.st_uid;
        group_ = info.st_gid;
        mode_ = info.st_mode & 0777;
    } else {
        mode_ = input_ != nullptr && input_->IsRegular() ? input_->Mode() & 0777 : PlainCreateMode();
    }
    CreateTemporary(choices.unnamed_temporary);
}

void OutputFile::Fail(int error) const { throw Failure(ExitIo, "cannot write " + name_, error); }

void OutputFile::Fail(const std::string& reason) const { throw Failure(ExitIo, name_ + " " + reason); }

void OutputFile::OpenFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base_.empty() || base_ == "." || base_ == "..") Fail(EISDIR);
    folder_fd_ = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) Fail(errno);
}

void OutputFile::WriteInPlace(int fd, bool owned) {
    fd_ = fd;
    owned_ = owned;
    in_place_ = true;
    struct stat info {};
    // Written in place, the input itself would grow under the reader, as with cat f >> f.
    if (fstat(fd_, &info) == 0 && SameFile(info, input_)) Fail("is the input itself");
    terminal_ = isatty(fd_) == 1;
}

void OutputFile::CreateTemporary(bool unnamed) {
    fd_ = -1;
    if (unnamed) {
        fd_ = openat(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
        unnamed_ = fd_ >= 0;
    }
    if (!unnamed_) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temp_name_ = TemporaryName();
            fd_ = openat(folder_fd_, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) {
                temp_name_.clear();
                Fail(errno);
            }
        }
        if (fd_ < 0) {
            temp_name_.clear();
            Fail(EEXIST);
        }
        SetPendingTempFile(folder_fd_, temp_name_.c_str());
    }
    owned_ = true;
    struct stat info {};
    if (fstat(fd_, &info) != 0) Fail(errno);
    device_ = info.st_dev;
    inode_ = info.st_ino;
}

bool OutputFile::LinkUnnamedAs(const std::string& name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), folder_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: this form needs CAP_DAC_READ_SEARCH.
    return linkat(fd_, "", folder_fd_, name.c_str(), AT_EMPTY_PATH) == 0;
}

void OutputFile::Discard() noexcept {
    if (temp_name_.empty()) return;
    SetPendingTempFile(-1, nullptr);
    unlinkat(folder_fd_, temp_name_.c_str(), 0);
    temp_name_.clear();
}

void OutputFile::Commit() {
    if (in_place_) {
        if (owned_ && close(std::exchange(fd_, -1)) != 0) Fail(errno);
        return;
    }
    // Replacing a file: its new content must be on disk before the rename, or a crash could leave
    // neither version. A new file has nothing to lose and skips the cost.
    if (replaces_ && fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
    if (replaces_ && fchown(fd_, owner_, group_) != 0) {
        // Only root gives a file away; the group is kept where its owner may set it.
        if (errno != EPERM || (fchown(fd_, static_cast<uid_t>(-1), group_) != 0 && errno != EPERM)) Fail(errno);
    }
    if (fchmod(fd_, mode_) != 0) Fail(errno);
    if (unnamed_) {
        if (!replaces_ && LinkUnnamedAs(base_)) {
            unnamed_ = false;
            if (close(std::exchange(fd_, -1)) != 0) Fail(errno);
            return;
        }
        if (!replaces_ && errno == EEXIST && keep_existing_) Fail(AlreadyExists);
        if (!replaces_ && errno != EEXIST) Fail(errno);
        // An existing file is replaced at once by a rename: link the data under a temporary name first.
        for (int attempt = 0; attempt < 100 && temp_name_.empty(); ++attempt) {
            const std::string name = TemporaryName();
            if (LinkUnnamedAs(name)) {
                temp_name_ = name;
                SetPendingTempFile(folder_fd_, temp_name_.c_str());
            } else if (errno != EEXIST) {
                Fail(errno);
            }
        }
        if (temp_name_.empty()) Fail(EEXIST);
        unnamed_ = false;
    }
    struct stat info {};
    if (fstatat(folder_fd_, temp_name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != device_ ||
        info.st_ino != inode_)
        Fail("was left as it was: its temporary file " + temp_name_ + " was replaced by another");
    if (keep_existing_)
        MoveTemporaryToFreeName();
    else if (renameat(folder_fd_, temp_name_.c_str(), folder_fd_, base_.c_str()) != 0)
        Fail(errno);
    SetPendingTempFile(-1, nullptr);
    temp_name_.clear();
    if (close(std::exchange(fd_, -1)) != 0) Fail(errno);
}

// The rename of Commit that fails where a file has appeared under the name meanwhile.
void OutputFile::MoveTemporaryToFreeName() {
    if (renameat2(folder_fd_, temp_name_.c_str(), folder_fd_, base_.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) Fail(AlreadyExists);
    if (errno != EINVAL && errno != ENOSYS) Fail(errno);
    // A file system without that flag: a link fails where a file is; then the temporary name goes.
    if (linkat(folder_fd_, temp_name_.c_str(), folder_fd_, base_.c_str(), 0) != 0) {
        if (errno == EEXIST) Fail(AlreadyExists);
        Fail(errno);
    }
    unlinkat(folder_fd_, temp_name_.c_str(), 0);
}

}  // namespace Vdes
