// SPDX-License-Identifier: MIT
// The batch rows: CBC encryption and CBC-MAC over many messages at once (Des::CipherBatch,
// Des::MacBatch) on each engine path this CPU has, against the best peer's single chain of the
// same cipher and mode in the same run.
#pragma once

#include <map>
#include <string>

namespace Compare {

void RegisterBatchRuns();
// `results`: MB/s by row label and column, the peers' single-chain rows among them.
void PrintBatchTable(const std::map<std::string, std::map<std::string, double>>& results);

}  // namespace Compare
