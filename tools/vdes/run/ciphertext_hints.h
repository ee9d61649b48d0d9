// SPDX-License-Identifier: MIT
// What the first bytes of a ciphertext show that the command line did not say: openssl's
// passphrase header under a key, base64 read as raw bytes. Only ever a hint added to a failure or
// a warning: the bytes are read as the options say.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/vdes/run/plan.h"

namespace Vdes {

// The hint for a decryption under `plan` of an input that starts with `first` (up to 16 bytes),
// naming the option to add; empty when the bytes show nothing.
std::string CiphertextHint(std::span<const std::uint8_t> first, const CipherPlan& plan);

}  // namespace Vdes
