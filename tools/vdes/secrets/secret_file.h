// SPDX-License-Identifier: MIT
// Opens a key or passphrase file named with file:PATH so that another user cannot choose the
// secret: a file of another user's in a folder others can write, a file others can write, or a
// symbolic link of another user's in a folder others can write, is refused, whatever the kernel's
// fs.protected_* settings are. The caller's own descriptors (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N) are taken as fd:N is.
#pragma once

#include <string>

#include "tools/vdes/secrets/key_source.h"

namespace Vdes {

// A descriptor open for reading on the file `path` names; throws a Failure (ExitNoKey) that names
// `source` and the reason, never what the file holds.
int OpenSecretFile(const std::string& path, const std::string& source, SecretKind kind);

}  // namespace Vdes
