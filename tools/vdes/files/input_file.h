// SPDX-License-Identifier: MIT
// The input of a command: a file opened for reading, or standard input for "-". A path that
// names one of the process's own descriptors (/dev/stdin, /dev/fd/N, /proc/self/fd/N) is read
// through that descriptor from where it stands, as "-" is; as one of FILE... it is refused, as
// "-" is there. Any other path is walked one name at a time and checked before it is opened: a
// symbolic link anywhere on it is followed only when its owner is the caller or root, or its
// folder's owner in a folder no one else can write (another user's link in a shared folder could
// lead to a file the caller can read and that user cannot); one of FILE... must be a regular
// file, and a link at its end is followed only with -f, as gzip does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Vdes {

struct InputChoices {
    bool one_of_many = false;  // one of FILE...: a regular file only, a link only with `force`
    bool force = false;
};

class InputFile {
public:
    // Throws Failure(ExitIo) naming the file when it cannot be opened, is a directory, or is
    // refused by the rules above.
    explicit InputFile(const std::string& path, const InputChoices& choices = {});
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int Fd() const noexcept { return fd_; }
    // The path, or "standard input".
    const std::string& Name() const noexcept { return name_; }
    // The size of a regular file as it was opened, less where its descriptor stood (it may lie:
    // /proc files say 0); none for pipes and terminals. Only the progress line, early refusals and
    // the choice to write from a thread use it: the end is where a read returns 0.
    std::optional<std::uint64_t> Size() const noexcept { return size_; }
    bool IsTerminal() const noexcept { return terminal_; }
    // A regular file: its permission bits and identity (for the output's mode and the in-place test).
    bool IsRegular() const noexcept { return regular_; }
    mode_t Mode() const noexcept { return mode_; }
    dev_t Device() const noexcept { return device_; }
    ino_t Inode() const noexcept { return inode_; }

private:
    int fd_ = 0;
    bool owned_ = false;
    bool terminal_ = false;
    bool regular_ = false;
    mode_t mode_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string name_;
    std::optional<std::uint64_t> size_;
};

}  // namespace Vdes
