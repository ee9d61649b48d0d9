// SPDX-License-Identifier: MIT
// The API's fold of a key or IV text: the core's (des/core/fold.h), which TDES's loading uses.
#include "des/text_fold.h"

#include <algorithm>

#include "des/core/fold.h"
#include "des/core/wipe.h"

namespace Des {

void FoldOntoBlock(ByteView bytes, std::span<std::uint8_t, kBlockSize> block) noexcept {
    auto folded = core::FoldOntoBlock({bytes.data(), bytes.size()});
    std::copy(folded.begin(), folded.end(), block.begin());
    detail::SecureWipe(folded);
}

}  // namespace Des
