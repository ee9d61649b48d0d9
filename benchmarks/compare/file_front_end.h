// The file front-end rows of the comparison: EncryptFile / DecryptFile on a 256 MiB file.
#pragma once

#include <vector>

#include "benchmarks/compare/implementation.h"

namespace Compare {

struct FileRow {
    Mode mode;
    bool decrypt;
    const char* label;
};

// The column name under which the file runs report.
inline constexpr const char* kFileColumn = "ours/EncryptFile 256 MiB";

// Writes the test files (temp folder, removed at exit) and registers one run per row.
void RegisterFileRuns(const std::vector<FileRow>& rows);

}  // namespace Compare
