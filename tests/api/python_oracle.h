// SPDX-License-Identifier: MIT
// An independent implementation reached through python3 (python3-botan's scripts beside the tests).
#pragma once

#include <string>

namespace ApiTest {

// Runs `script` with the build's python3, `input` on its standard input, and returns its wait
// status, its standard output in `output`; -1 where the input could not be handed over. The input
// goes through a file of this process's own (mkstemp in $TMPDIR): the engine-path runs of the
// suite run side by side.
int RunPython(const char* script, const std::string& input, std::string& output);

}  // namespace ApiTest
