// SPDX-License-Identifier: MIT
// mac FILE...: a MAC line per file, as sha256sum prints its sums ("MAC  name"), the files run
// through the library's batch of many messages at once (Des::MacBatch).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/vdes/run/plan.h"

namespace Vdes {

// The files are read whole, one open at a time, into groups of at most 4096 files and 16 MiB,
// and each group's MACs are computed together and printed in the order of `files`; a file of
// 1 MiB or more is streamed through Des::Mac alone, in its place. Each file is opened as one of
// FILE... (a regular file; a link only with -f). A file that fails is reported on standard error
// with its name and the others go on; returns 0, or the exit code of the first failure.
int MacFiles(const CipherPlan& plan, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
             const std::vector<std::string>& files);

}  // namespace Vdes
