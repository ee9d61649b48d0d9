// SPDX-License-Identifier: MIT
#include "tools/vdes/files/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tools/common/path_walk.h"
#include "tools/common/whole_file.h"
#include "tools/vdes/files/entry_owner.h"
#include "tools/vdes/files/input_file.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/interrupt.h"
#include "tools/vdes/process/own_descriptor.h"

namespace Vdes {

namespace {

bool IsTheInput(const struct stat& info, const InputFile* input) {
    return input != nullptr && input->IsRegular() && S_ISREG(info.st_mode) && info.st_dev == input->Device() &&
           info.st_ino == input->Inode();
}

constexpr const char* AlreadyExists = "already exists: not overwritten (use -f to overwrite it)";

// A new file's permission bits: the input's, less setuid, setgid and sticky, or where the input
// is no regular file, what a plain create gives under the umask.
mode_t NewFileMode(const InputFile* input) {
    if (input != nullptr && input->IsRegular()) return input->Mode() & 0777;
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
    whole_.reset();  // removes the file unless committed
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
    // The entry as it is now, not followed: what it is decides what happens to it.
    Tools::PathEntry walked = Walked([&] { return Tools::WalkToEntry(path); });
    TakeFolder(walked);
    Tools::Descriptor entry = std::move(walked.entry);
    struct stat info = walked.info;
    if (entry.Get() >= 0 && keep_existing_) Fail(AlreadyExists);
    if (entry.Get() >= 0 && S_ISLNK(info.st_mode)) {
        if (!Tools::MayFollowLink(info, walked.folder_info)) Fail("is a symbolic link that another user owns: not followed");
        if (!choices.force) Fail("is a symbolic link (-f replaces the file it points to)");
        entry = FollowLink(std::move(entry), info);
    }
    if (entry.Get() >= 0) {
        if (S_ISDIR(info.st_mode)) Fail(EISDIR);
        // A device or a named pipe is written as it is: a file renamed over it would replace it.
        if (!S_ISREG(info.st_mode)) {
            WriteInPlace(OpenSpecial(entry.Get(), info), true);
            return;
        }
        if (IsTheInput(info, input_) && info.st_nlink > 1 && !choices.force) {
            const auto others = info.st_nlink - 1;
            Fail("has " + std::to_string(others) + (others == 1 ? " other link" : " other links") +
                 " that would keep the old contents (-f writes it anyway)");
        }
        replaces_ = true;
        // Only a file of the caller's own, under this name alone, passes its group and bits on:
        // another user's file, or one linked from elsewhere, is replaced as a new file would be.
        replaces_own_ = OwnedByCaller(info) && info.st_nlink == 1;
        group_ = info.st_gid;
    }
    mode_ = replaces_own_ ? info.st_mode & 0777 : NewFileMode(input_);
    if (input_ != nullptr && input_->IsRegular()) mode_ &= input_->Mode();
    mode_ &= 0777;
    CreateTemporary(choices.unnamed_temporary);
}

// The file the link `link` (its status `info`) points to, every link on the way followed by the
// same rule as the first: a regular file's folder and name become the output's. Returns its
// O_PATH descriptor (-1 for a link that points to nothing) and leaves its status in `info`.
Tools::Descriptor OutputFile::FollowLink(Tools::Descriptor link, struct stat& info) {
    Tools::PathEntry at;
    at.folder.Reset(fcntl(folder_fd_, F_DUPFD_CLOEXEC, 0));
    if (at.folder.Get() < 0) Fail(errno);
    at.name = base_;
    at.entry = std::move(link);
    at.info = info;
    Tools::PathEntry reached = Walked([&] { return Tools::FollowLink(std::move(at)); });
    if (reached.entry.Get() < 0) Fail("is a symbolic link that points to nothing");
    info = reached.info;
    if (!S_ISREG(info.st_mode)) return std::move(reached.entry);  // written through this descriptor
    if (reached.folder.Get() < 0) Fail("is a symbolic link to a file that has no name to be replaced by");
    close(std::exchange(folder_fd_, -1));
    TakeFolder(reached);
    return std::move(reached.entry);
}

// A walk of the output's path, its failure told as the output's.
Tools::PathEntry OutputFile::Walked(const std::function<Tools::PathEntry()>& walk) const {
    try {
        return walk();
    } catch (const Tools::PathError& error) {
        if (error.Errno() != 0) Fail(error.Errno());
        Fail("goes through " + error.Link() + ", a symbolic link that another user owns: not followed");
    }
}

// A device or named pipe found as the output (`path_fd`, its status `info`), opened for writing
// through that descriptor, so no name is resolved again. A named pipe is written only when the
// caller owns it, a device when the caller or root owns it: another user's pipe in a shared
// folder would take the data, and without a reader hold the run for ever.
int OutputFile::OpenSpecial(int path_fd, const struct stat& info) {
    if (S_ISFIFO(info.st_mode) && !OwnedByCaller(info)) Fail("is a named pipe that another user owns: not written");
    if (!S_ISFIFO(info.st_mode) && !OwnedByCallerOrRoot(info)) Fail("is a device that another user owns: not written");
    int fd = Reopen(path_fd, O_WRONLY | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        // No /proc: by name, then checked to be the same file.
        fd = openat(folder_fd_, base_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 && (fstat(fd, &opened) != 0 || !SameFile(opened, info))) {
            close(fd);
            Fail("was replaced while it was opened");
        }
    }
    if (fd < 0) Fail(errno);
    return fd;
}

void OutputFile::Fail(int error) const { throw Failure(ExitIo, "cannot write " + name_, error); }

void OutputFile::Fail(const std::string& reason) const { throw Failure(ExitIo, name_ + " " + reason); }

void OutputFile::TakeFolder(Tools::PathEntry& walked) {
    folder_fd_ = walked.folder.Release();
    base_ = walked.name;
    if (base_ == "." || base_ == "..") Fail(EISDIR);
}

void OutputFile::WriteInPlace(int fd, bool owned) {
    fd_ = fd;
    owned_ = owned;
    in_place_ = true;
    struct stat info {};
    // Written in place, the input itself would grow under the reader, as with cat f >> f.
    if (fstat(fd_, &info) == 0 && IsTheInput(info, input_)) Fail("is the input itself");
    terminal_ = isatty(fd_) == 1;
}

void OutputFile::CreateTemporary(bool unnamed) {
    try {
        whole_.emplace(folder_fd_, base_, 0600, unnamed, SetPendingTempFile);
    } catch (const Tools::WholeFileError& error) {
        Fail(error.Errno());
    }
    fd_ = whole_->Fd();
    owned_ = false;  // the whole file's
}

void OutputFile::Commit() {
    if (in_place_) {
        if (owned_ && close(std::exchange(fd_, -1)) != 0) Fail(errno);
        return;
    }
    // The caller's own file keeps its group, where the caller may set it.
    if (replaces_own_ && fchown(fd_, static_cast<uid_t>(-1), group_) != 0 && errno != EPERM) Fail(errno);
    if (fchmod(fd_, mode_) != 0) Fail(errno);
    const std::string temporary = whole_->TemporaryName();
    try {
        // Replacing a file, the new content reaches the disk before the rename; a new file has
        // nothing to lose and skips the cost.
        whole_->Commit(keep_existing_ ? Tools::WholeFile::Place::OnlyWhereNone : Tools::WholeFile::Place::Replace,
                       replaces_ ? Tools::WholeFile::Sync::Data : Tools::WholeFile::Sync::None);
    } catch (const Tools::WholeFileError& error) {
        if (error.What() == Tools::WholeFileError::Kind::Exists) Fail(AlreadyExists);
        if (error.What() == Tools::WholeFileError::Kind::TemporaryReplaced)
            Fail("was left as it was: its temporary file " + temporary + " was replaced by another");
        Fail(error.Errno());
    }
    fd_ = -1;
}

}  // namespace Vdes
