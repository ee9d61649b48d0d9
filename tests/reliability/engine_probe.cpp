// SPDX-License-Identifier: MIT
// Prints the engine path the library chose, for engine_setuid_test.sh.
#include <cstdio>

#include "des/engine_path.h"

int main() { return std::printf("%s\n", Des::EngineInUse()) > 0 ? 0 : 1; }
