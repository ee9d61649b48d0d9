// SPDX-License-Identifier: MIT
// Opens a key or passphrase file named with file:PATH so that another user cannot choose the
// secret, nor learn it, whatever the kernel's fs.protected_* settings are. Refused, as ssh refuses
// an unprotected private key: a regular file that others may read or write (any of the mode's
// group and other bits), or that has more than one name (another user may have linked a file of
// the caller's, or a file anyone can read, where the key is looked for); a file of another user's
// in a folder others can write; a symbolic link, anywhere on the path, that is not the caller's,
// root's or its folder owner's in a folder no one else can write (tools/common/path_walk.h). A
// character device or a named pipe is taken as it is; the caller's own descriptors (/dev/stdin,
// /dev/fd/N, /proc/self/fd/N) are taken as fd:N is.
#pragma once

#include <string>

#include "tools/vdes/secrets/key_source.h"

namespace Vdes {

// A descriptor open for reading on the file `path` names; throws a Failure (ExitNoKey) that names
// `source` and the reason, never what the file holds.
int OpenSecretFile(const std::string& path, const std::string& source, SecretKind kind);

}  // namespace Vdes
