// SPDX-License-Identifier: MIT
// The commands of vdes, each run from its plan on the public API of the component like any
// application. Each returns the exit code, or throws Failure.
#pragma once

#include "tools/vdes/run/plan.h"
#include "tools/vdes/secrets/key_source.h"

namespace Vdes {

int RunCipher(const CipherPlan& plan);
int RunCodec(const CodecPlan& plan);
// The key check value under the cipher the key plan is for (its length names it).
int RunKcv(const KeyPlan& key);
int RunVersion();

}  // namespace Vdes
