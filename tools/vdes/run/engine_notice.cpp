// SPDX-License-Identifier: MIT
#include "tools/vdes/run/engine_notice.h"

#include <cstdlib>

#include "des/engine_path.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/message.h"

namespace Vdes {

std::string EngineLine() { return std::string("engine: ") + Des::EngineInUse() + "\n"; }

void WarnIgnoredEngineRequest(bool quiet) {
    const Des::EngineRequest outcome = Des::EngineRequestOutcome();
    if (quiet || (outcome != Des::EngineRequest::Unknown && outcome != Des::EngineRequest::Unavailable)) return;
    // The value is shown only where it looks like a name: the environment is outside input.
    const char* value = std::getenv("DES_ENGINE");
    const std::string named = value && LooksLikeAName(value) ? std::string("DES_ENGINE=") + value : "DES_ENGINE";
    const char* why = outcome == Des::EngineRequest::Unknown
                          ? " names no engine path (scalar, bitslice64, avx2, avx512, neon)"
                          : ": this CPU or build has no such engine path";
    PrintMessage("warning: " + named + why + "; running on " + Des::EngineInUse());
}

}  // namespace Vdes
