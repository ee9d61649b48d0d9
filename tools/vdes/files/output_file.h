// SPDX-License-Identifier: MIT
// The output of a command. Standard output ("-"), a path that names one of the process's own
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), a device and a named pipe are written in
// place, through the descriptor, from where it stands. A regular file appears only when the work
// succeeded: the bytes go to an unnamed file (O_TMPFILE) in the output's folder, linked into
// place by Commit, or where the file system lacks those, to a named temporary file there (0600,
// exclusive) that Commit checks is still ours before it renames it over the target. The folder is
// reached once, walked one name at a time (tools/common/path_walk.h: a symbolic link on the way is
// followed only when its owner is the caller or root, or its folder's owner in a folder no one
// else can write), and every later step is relative to it, so no name is resolved twice.
//
// What another user may have put where the output goes gets nothing and decides nothing, whatever
// fs.protected_* says. An existing regular file is never written into: it is replaced. A replaced
// file of the caller's own, with no other links, keeps its group and its permission bits; any
// other (another user's, or one linked from elsewhere) is replaced as a new file is made: the
// caller's, with the input's permission bits when the input is a regular file, else 0666 less
// the umask. Either way the result has no bits the input lacks (when it is a regular file), and
// no setuid, setgid or sticky. The bits are set once the data is written, so a read-only file can
// be processed in place. A named pipe is written only when the caller owns it, a device when the
// caller or root does. A symbolic link is refused; with `force`, one that may be followed by that
// same rule is followed, every link on its way too, and the file it reaches is replaced, a pipe
// or device it reaches written as above. Writing a file in place that has other hard links
// is refused unless `force`: they would keep the old contents. With `keep_existing`, any existing
// output is refused, and the result is put into place only where no file is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "tools/common/path_walk.h"
#include "tools/common/whole_file.h"

namespace Vdes {

class InputFile;

struct OutputChoices {
    const InputFile* input = nullptr;  // for the new file's mode and the in-place tests
    bool force = false;                // a symbolic link's target, a file with other links
    bool unnamed_temporary = true;     // false: always a named temporary file (tests)
    bool keep_existing = false;        // an existing output is never replaced, even one that
                                       // appears while the data is written (FILE... without -f)
};

class OutputFile {
public:
    // Opens the folder and creates the temporary file. Throws Failure(ExitIo) naming the output
    // when it cannot be written, is a directory, a symbolic link, or a file with other links
    // written in place, when it is the input written through a descriptor, or when it exists and
    // is to be kept.
    explicit OutputFile(const std::string& path, const OutputChoices& choices = {});
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Fd() const noexcept { return fd_; }
    // The path, or "standard output".
    const std::string& Name() const noexcept { return name_; }
    bool IsTerminal() const noexcept { return terminal_; }
    // Written through a descriptor as it stands, no temporary file.
    bool InPlace() const noexcept { return in_place_; }
    // The named temporary file, relative to the folder; empty when there is none (yet).
    const std::string& TempName() const noexcept { return whole_ ? whole_->TemporaryName() : no_name_; }

    // Puts the file into place: flushed to disk when it replaces one, owner and mode set, then
    // linked or renamed. Throws Failure(ExitIo) naming the output; the old file is then unchanged.
    void Commit();

private:
    void Open(const std::string& path, const OutputChoices& choices);
    void Release() noexcept;
    Tools::PathEntry Walked(const std::function<Tools::PathEntry()>& walk) const;
    void TakeFolder(Tools::PathEntry& walked);
    void WriteInPlace(int fd, bool owned);
    Tools::Descriptor FollowLink(Tools::Descriptor link, struct stat& info);
    int OpenSpecial(int path_fd, const struct stat& info);
    void CreateTemporary(bool unnamed);
    [[noreturn]] void Fail(int error) const;
    [[noreturn]] void Fail(const std::string& reason) const;

    int fd_ = 1;
    int folder_fd_ = -1;
    bool owned_ = false;     // fd_ is ours to close
    bool in_place_ = false;
    bool replaces_ = false;  // an existing file is replaced
    bool replaces_own_ = false;  // ... that is the caller's, under one name: its group and bits are kept
    bool terminal_ = false;
    bool keep_existing_ = false;
    const InputFile* input_ = nullptr;
    std::string name_;
    std::string base_;       // the output's name in it
    std::optional<Tools::WholeFile> whole_;  // the new file, until Commit; fd_ is its descriptor
    std::string no_name_;
    mode_t mode_ = 0;        // the permission bits the result gets
    gid_t group_ = 0;        // of the replaced file
};

}  // namespace Vdes
