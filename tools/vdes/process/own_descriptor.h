// SPDX-License-Identifier: MIT
// Paths that name one of the process's own descriptors. Opening such a name again would give a
// new reading or writing position (a regular file from its start, not where the descriptor
// stands) and fails for a socket, so the tool uses the descriptor itself.
#pragma once

#include <optional>
#include <string>

namespace Vdes {

// The descriptor `path` names when it is /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, /proc/thread-self/fd/N or /proc/PID/fd/N of this process; else none.
std::optional<int> OwnDescriptor(const std::string& path);

}  // namespace Vdes
