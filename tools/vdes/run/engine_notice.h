// SPDX-License-Identifier: MIT
// What vdes says about the component's engine path: the line of `vdes version`, and a warning
// when the environment variable DES_ENGINE asked for a path that is not the one in use.
#pragma once

#include <string>

namespace Vdes {

// "engine: avx512\n".
std::string EngineLine();

// Prints the warning on standard error unless `quiet`, where DES_ENGINE was ignored.
void WarnIgnoredEngineRequest(bool quiet);

}  // namespace Vdes
