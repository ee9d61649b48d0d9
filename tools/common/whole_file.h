// SPDX-License-Identifier: MIT
// A file that appears under its name only when it is whole: the bytes go to a new file in the
// name's folder (held open by the caller), which takes the name at Commit, so that a reader never
// sees it half written and a failure or interruption leaves the old file as it was. The new file
// is unnamed (O_TMPFILE) where the file system has that, and linked in at Commit; else it has a
// random name in the folder (made with O_EXCL, never through a link), which Commit checks is still
// the file written before it renames it.
//
//   Tools::WholeFile file(folder_fd, "tdes.png", 0666);   // 0666 less the umask
//   Tools::WriteUninterrupted(file.Fd(), bytes.data(), bytes.size());
//   file.Commit(Tools::WholeFile::Place::Replace, Tools::WholeFile::Sync::None);
#pragma once

#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace Tools {

// Why a whole file did not take its name.
class WholeFileError : public std::runtime_error {
public:
    enum class Kind {
        System,             // a call failed: Errno()
        Exists,             // Place::OnlyWhereNone, and a file has the name
        TemporaryReplaced,  // the named temporary file is no longer the one written
    };
    WholeFileError(Kind kind, int error);
    Kind What() const noexcept { return kind_; }
    int Errno() const noexcept { return errno_; }

private:
    Kind kind_;
    int errno_;
};

class WholeFile {
public:
    // Told where the named temporary file is while there is one (folder -1 once there is none),
    // for a signal handler that removes it.
    using TemporaryHook = void (*)(int folder, const char* name) noexcept;

    // A new file, mode `mode` less the umask, to become `name` in the folder `folder` (a
    // descriptor the caller keeps open until Commit or the end); `unnamed` false asks for a named
    // temporary file even where an unnamed one could be had. Throws WholeFileError.
    WholeFile(int folder, std::string name, mode_t mode, bool unnamed = true, TemporaryHook hook = nullptr);
    // Removes the file unless Commit succeeded.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    int Fd() const noexcept { return fd_; }
    bool Unnamed() const noexcept { return unnamed_; }
    // The named temporary file in the folder; empty while there is none.
    const std::string& TemporaryName() const noexcept { return temporary_; }

    enum class Place { Replace, OnlyWhereNone };
    enum class Sync { None, Data, DataAndFolder };
    // Puts the file in place and closes it: its data on disk first (Sync::Data), then linked or
    // renamed over the name (Place::Replace) or only where no file has it, the rename itself on
    // disk too (DataAndFolder). Throws WholeFileError; the name is then as it was.
    void Commit(Place place, Sync sync);
    // Removes the file (nothing once committed).
    void Discard() noexcept;

private:
    bool LinkAs(const std::string& name) const;
    void MakeTemporaryName();
    void SetTemporary(std::string name);

    int folder_;
    std::string name_;
    TemporaryHook hook_;
    int fd_ = -1;
    bool unnamed_ = false;
    std::string temporary_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace Tools
