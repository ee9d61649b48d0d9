// SPDX-License-Identifier: MIT
// Where a host loads a package from. A package's code runs with the host's rights, so its file
// must be one that only the user or root could have put there: a file that the user or root owns
// and no one else may write, in a folder that the user or root owns and no one else may write,
// whose every parent belongs to the user or root and is writable by no one else unless it is
// sticky (as /tmp: no one else can then move the user's entries in it). The rule a host's own
// package list is held to. It also makes every library the package finds beside it ($ORIGIN) one
// that the user or root put there.
//
//   cannot load package /tmp/velpak40.so: its folder /tmp is writable by other users
//   cannot load package /srv/build/velpak40.so: it belongs to another user
#pragma once

#include <string>

namespace Vcl {

// Checks the open file `handle` where it is now (the kernel's name for it, from /proc/self/fd),
// not where `file_name` led; raises EPackageError ("cannot load package <file_name>: ...") when
// it breaks the rule above. Returns the folder it is in, the one its $ORIGIN names.
std::string CheckPackageLocation(int handle, const std::string& file_name);
// The same for `library`, open as `handle`, which the package `file_name` finds beside it
// ("cannot load package <file_name>: <library> beside it: ...").
void CheckLibraryBeside(int handle, const std::string& library, const std::string& file_name);

}  // namespace Vcl
