// SPDX-License-Identifier: MIT
// The file front-end rows of the comparison: EncryptFile / DecryptFile on a 256 MiB file.
#pragma once

#include <span>

#include "benchmarks/compare/implementation.h"

namespace Compare {

// The column name under which the file runs report.
inline constexpr const char* kFileColumn = "ours/EncryptFile 256 MiB";

// Registers one run per row. The test files (temp folder, removed at exit) are written by the
// first run that needs them, so a filtered run that selects none writes nothing.
void RegisterFileRuns(std::span<const Row> rows);

}  // namespace Compare
