// SPDX-License-Identifier: MIT
// A path walked one name at a time, by descriptors, so that no symbolic link anywhere on it
// decides where the tools read or write unless it may: a link is followed only when its owner is
// the caller or root, or when it is in a folder of the caller's or root's that no one else can
// write, where no one else can have put it (MayFollowLink). A link of another user's in that
// user's own folder is refused too: such a folder is as much that user's choice as a link in a
// shared one (`mkdir S/d; ln -s /root S/d/out`). The kernel guards only a link that is a path's
// last name, and only under fs.protected_symlinks; another user's link in the middle of a path in
// a shared folder would otherwise lead the caller into a folder of that user's choosing
// (`ln -s /root S/out`, then `-o S/out/sub/data`).
//
// Each name is opened with O_PATH|O_NOFOLLOW relative to the folder held; a folder is entered; a
// link that may be followed is read through its own descriptor (the very link whose owner was
// checked) and its text walked the same way, from the folder that holds it or from /; at most 40
// links in all, as the kernel. The links of /proc (/proc/self, /proc/self/fd/N), which no user
// makes, are followed by the kernel. ".." is the parent of the folder held, as the kernel takes it.
//
//   Tools::PathEntry out = Tools::WalkToEntry("S/out/sub/data");
//   // out.folder: S/out/sub, held; out.name: "data"; out.entry: -1, none has the name yet.
//   // Throws PathError with Link() "S/out" where S/out is a link of nobody's in the sticky S.
#pragma once

#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "tools/common/descriptor.h"

namespace Tools {

// Whether the symbolic link `link`, found in the folder `folder`, may be followed.
bool MayFollowLink(const struct stat& link, const struct stat& folder) noexcept;

// Why a walk stopped: a failed call (Errno(), Link() empty), or a link that may not be followed
// (Errno() 0, Link() names it: the path up to it as given, or as the text of a link led to it).
class PathError : public std::runtime_error {
public:
    PathError(int error, std::string link);
    int Errno() const noexcept { return errno_; }
    const std::string& Link() const noexcept { return link_; }

private:
    int errno_;
    std::string link_;
};

// An entry as a walk reached it.
struct PathEntry {
    Descriptor folder;  // O_PATH, the folder that holds it; -1 for a file reached through /proc
    std::string name;   // its name there: the path's last name as given ("." when it ends in '/')
    Descriptor entry;   // O_PATH|O_NOFOLLOW, the entry itself; -1 when no entry has the name
    struct stat info {};  // of `entry`, when there is one
    struct stat folder_info {};  // of `folder`
};

// The last name of `path` in its folder, every folder before it walked as above. The last name is
// opened, not followed. Throws PathError.
PathEntry WalkToEntry(const std::string& path);

// What the symbolic link `link` leads to, following every link on the way and at its end by the
// same rule (the first, `link` itself, too): an entry that is no link, or none (entry -1, a link
// that points to nothing). A link of /proc at the end is followed by the kernel; a regular file
// or folder it reaches is walked again by its name and checked to be the same, else it comes
// without a folder. Throws PathError.
PathEntry FollowLink(PathEntry link);

// The file `path` names opened with `flags` (O_CLOEXEC added), every link on the way and at its
// end followed by the rule above, and opened through the descriptor the walk reached, so that no
// name is resolved again. Throws PathError (ENOENT where nothing has the name).
Descriptor OpenWalked(const std::string& path, int flags);

}  // namespace Tools
