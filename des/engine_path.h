// SPDX-License-Identifier: MIT
// Which engine path the component runs its modes on, for a tool or a host that reports it. The
// path is chosen once per process, from the CPU and the environment variable DES_ENGINE
// ("scalar", "bitslice64", "avx2", "avx512" or "neon" names one the CPU has); the component itself
// never says anything about it.
//
//   std::printf("engine: %s\n", Des::EngineInUse());   // engine: avx512
#pragma once

#include "des/requires_cxx20.h"

#include "des/export.h"

namespace Des {

// The name of the path in use: "scalar", "bitslice64", "avx2", "avx512" or "neon".
VARO_DES_API const char* EngineInUse() noexcept;

// What became of DES_ENGINE when the path was chosen.
enum class EngineRequest {
    NotSet,       // not in the environment: the best path the CPU has
    Taken,        // names the path in use
    Unknown,      // names no engine path: ignored
    Unavailable,  // names a path this CPU or build lacks: ignored
};
VARO_DES_API EngineRequest EngineRequestOutcome() noexcept;

}  // namespace Des
