// SPDX-License-Identifier: MIT
#include "tools/common/whole_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Tools {

namespace {

constexpr int Attempts = 100;

[[noreturn]] void Fail(int error) { throw WholeFileError(WholeFileError::Kind::System, error); }

// A name for a temporary file: short, so that it fits beside a name of any length, and random,
// so that no one can plant something under it beforehand.
std::string RandomName() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, 12> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) Fail(errno);
    std::string name = ".tmp-";
    for (const unsigned char r : random) name.push_back(Letters[r % (sizeof Letters - 1)]);
    return name;
}

}  // namespace

WholeFileError::WholeFileError(Kind kind, int error)
    : std::runtime_error(kind == Kind::Exists              ? "the name is taken"
                         : kind == Kind::TemporaryReplaced ? "the temporary file was replaced"
                                                           : "a call failed"),
      kind_(kind),
      errno_(error) {}

WholeFile::WholeFile(int folder, std::string name, mode_t mode, bool unnamed, TemporaryHook hook)
    : folder_(folder), name_(std::move(name)), hook_(hook) {
    if (unnamed) {
        fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
        unnamed_ = fd_ >= 0;
    }
    for (int attempt = 0; fd_ < 0 && attempt < Attempts; ++attempt) {
        const std::string temporary = RandomName();
        fd_ = openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) SetTemporary(temporary);
        else if (errno != EEXIST) Fail(errno);
    }
    if (fd_ < 0) Fail(EEXIST);
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        const int error = errno;
        Discard();
        Fail(error);
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
}

WholeFile::~WholeFile() { Discard(); }

void WholeFile::SetTemporary(std::string name) {
    temporary_ = std::move(name);
    if (hook_ != nullptr) hook_(temporary_.empty() ? -1 : folder_, temporary_.empty() ? nullptr : temporary_.c_str());
}

void WholeFile::Discard() noexcept {
    if (!temporary_.empty()) {
        unlinkat(folder_, temporary_.c_str(), 0);
        SetTemporary("");
    }
    if (fd_ >= 0) close(std::exchange(fd_, -1));
}

bool WholeFile::LinkAs(const std::string& name) const {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (linkat(AT_FDCWD, self, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: this form needs CAP_DAC_READ_SEARCH.
    return linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0;
}

void WholeFile::Commit(Place place, Sync sync) {
    // A file that replaces another must be on disk before the rename, or a crash could leave
    // neither version; a file system that cannot sync (EINVAL) has nothing to lose by it.
    if (sync != Sync::None && fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
    if (unnamed_) {
        if (LinkAs(name_)) {
            unnamed_ = false;
            if (close(std::exchange(fd_, -1)) != 0) Fail(errno);
            if (sync == Sync::DataAndFolder) fsync(folder_);
            return;
        }
        if (errno != EEXIST) Fail(errno);
        if (place == Place::OnlyWhereNone) throw WholeFileError(WholeFileError::Kind::Exists, EEXIST);
        // A file has the name: it is replaced at once by a rename, so the data is linked under a
        // temporary name first.
        for (int attempt = 0; attempt < Attempts && temporary_.empty(); ++attempt) {
            const std::string name = RandomName();
            if (LinkAs(name)) SetTemporary(name);
            else if (errno != EEXIST) Fail(errno);
        }
        if (temporary_.empty()) Fail(EEXIST);
        unnamed_ = false;
    }
    struct stat info {};
    if (fstatat(folder_, temporary_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != device_ ||
        info.st_ino != inode_) {
        temporary_.clear();  // what has the name now is not ours to remove
        if (hook_ != nullptr) hook_(-1, nullptr);
        throw WholeFileError(WholeFileError::Kind::TemporaryReplaced, 0);
    }
    if (place == Place::Replace) {
        if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) Fail(errno);
    } else if (renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) throw WholeFileError(WholeFileError::Kind::Exists, EEXIST);
        if (errno != EINVAL && errno != ENOSYS) Fail(errno);
        // A file system without that flag: a link fails where a file is; then the temporary name goes.
        if (linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) != 0) {
            if (errno == EEXIST) throw WholeFileError(WholeFileError::Kind::Exists, EEXIST);
            Fail(errno);
        }
        unlinkat(folder_, temporary_.c_str(), 0);
    }
    SetTemporary("");
    if (close(std::exchange(fd_, -1)) != 0) Fail(errno);
    if (sync == Sync::DataAndFolder) fsync(folder_);  // a failure here loses nothing written
}

}  // namespace Tools
