// SPDX-License-Identifier: MIT
// The API's wipes: the core's (des/core/wipe.h).
#include "des/secure_wipe.h"

#include "des/core/wipe.h"

namespace Des {

void SecureWipe(MutableByteView bytes) noexcept {
    if (bytes.size() != 0) detail::SecureWipe(bytes.data(), bytes.size());  // an empty view may hold no pointer
}

void ClearVectorRegisters() noexcept { detail::ClearVectorRegisters(); }

}  // namespace Des
