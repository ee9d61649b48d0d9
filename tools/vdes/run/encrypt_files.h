// SPDX-License-Identifier: MIT
// encrypt FILE... in a serial mode (CBC, CFB, CFB-8, OFB) with a key and IV: the files run through
// the library's batch of many messages at once (Des::CipherBatch), each into FILE.des as alone
// (with --iv-prefix each file under a fresh IV of its own, written first).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/vdes/run/plan.h"

namespace Vdes {

// Whether the plan's FILE... can go through the batch: encryption in a serial mode with a key (no
// passphrase), raw output to the names made from the files, no progress line asked for.
bool BatchEncryptable(const CipherPlan& plan);

// The files are read whole, in groups of at most 256 (fewer when the process may open fewer
// files) and 16 MiB, each held open until its output is written; each group is enciphered
// together, then each output created, written and put in place in turn, under every rule of
// FILE... (OutputFile). A file of 1 MiB or more goes to `alone` in its place. A file that fails is
// reported with its name and the others go on; returns 0, or the exit code of the first failure.
// `done` counts the files encrypted (those given to `alone` among them), `bytes` the bytes of those
// the batch took.
int EncryptFiles(const CipherPlan& plan, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                 const std::vector<std::string>& files, const std::function<void(const std::string&)>& alone,
                 std::size_t& done, std::uint64_t& bytes);

}  // namespace Vdes
