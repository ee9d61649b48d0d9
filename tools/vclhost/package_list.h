// SPDX-License-Identifier: MIT
// The packages installed into a host: one a line, in $XDG_CONFIG_HOME/vclhost/<runtime>.packages
// (XDG_CONFIG_HOME defaults to ~/.config), one list per runtime since a host loads only the
// packages of its own. A line is the package's absolute file name, preceded by the identity of
// the file as it last loaded (device, inode, size, modification and change times in
// nanoseconds), which spares that file its trial load next time (packages.h):
//
//   64769 1835011 268800 1766716800000000000 1766716800000000000 /opt/pkg/velpak40.so
//
//   VclHost::TPackageList list("vcl40");
//   list.Add("/opt/pkg/velpak40.so", identity);   // true: added; false: it was there (identity updated)
//   list.Read();                                  // {{"/opt/pkg/velpak40.so", identity}}
//   list.Remove("/opt/pkg/velpak40.so");          // true: removed; false: it was not there
//
// The list is the user's own, as ssh takes its files: it is read and written only when it is a
// regular file the user owns that no one else may write, in a folder the user owns that no one
// else may write, whose every parent belongs to the user or root and is writable by no one else
// unless it is sticky (as /tmp); the folder's path is walked one name at a time, a symbolic link
// on it followed only when it is the user's or root's, or in a folder of theirs no one else can
// write (tools/common/path_walk.h). The list is never followed as a symbolic link, and a FIFO or
// device is refused without waiting. Changes are made under a lock on the folder and written to a
// new file that then replaces the list, so a list is never seen half written and two hosts
// changing it at once lose nothing. Errors raise std::runtime_error naming the file and the reason.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vcl/package_file.h"

namespace VclHost {

// `file_name` made absolute (from the current folder) and lexically normal; symbolic links are
// kept, so a link to the newest build stays one.
std::string AbsoluteFileName(const std::string& file_name);

struct TInstalledPackage {
    std::string File;
    std::optional<Vcl::TFileIdentity> Verified;  // the file as it last loaded
};

class TPackageList {
public:
    explicit TPackageList(const std::string& runtime);
    const std::string& FileName() const noexcept { return FFile; }

    // The installed packages in the order they were installed; none when the list does not exist.
    // A line that is not one of the forms above is left out and described in `problems` (its
    // number and text, as the text came).
    std::vector<TInstalledPackage> Read(std::vector<std::string>* problems = nullptr) const;
    bool Add(const std::string& absolute_file_name, const Vcl::TFileIdentity& identity);
    bool Remove(const std::string& absolute_file_name);
    // Records the identity a listed package loaded with; false when it is not listed.
    bool SetVerified(const std::string& absolute_file_name, const Vcl::TFileIdentity& identity);

private:
    template <class Change>
    bool Update(Change change);

    std::string FFolder;
    std::string FFile;
    std::string FName;  // of the list in its folder
};

}  // namespace VclHost
