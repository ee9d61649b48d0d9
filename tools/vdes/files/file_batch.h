// SPDX-License-Identifier: MIT
// Many files in one run, as gzip takes them: `vdes encrypt FILE...` writes each FILE to FILE.des,
// `vdes decrypt FILE.des...` each back to its name without the suffix. One file's failure is
// reported with its name and the others go on; the run ends with the exit code of the first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vdes {

// Throws Failure(ExitUsage) for an empty suffix or one that holds a '/'.
void CheckSuffix(const std::string& suffix);

std::string EncryptedName(const std::string& file, const std::string& suffix);
// `file` without `suffix`; nothing when it does not end in the suffix, or its name is only the suffix.
std::optional<std::string> DecryptedName(const std::string& file, const std::string& suffix);

// Calls `one` on each file in turn. A Failure it throws is written to standard error, with the
// file's name unless the message holds it already, and the next file goes on; a broken pipe
// (IsBrokenPipe) is thrown on, for the run to end as cat's. Returns 0, or the exit code of the
// first failure.
int ForEachFile(const std::vector<std::string>& files, const std::function<void(const std::string&)>& one);

}  // namespace Vdes
