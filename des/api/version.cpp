// SPDX-License-Identifier: MIT
#include "des/cipher.h"
#include "des/version.h"

namespace Des {

std::string_view LibraryVersion() noexcept { return VARO_DES_VERSION_STRING; }

}  // namespace Des
