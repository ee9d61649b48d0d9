// SPDX-License-Identifier: MIT
// The inspector's calls of TDES's internal operations.
#include "tests/tdes_private.h"

namespace Des {

namespace {

TDES_PRIVATE(SetKey, void (TDES::*)(const TBlock&) noexcept);
TDES_PRIVATE(EncryptBlocksMode, void (TDES::*)(const std::uint8_t*, std::uint8_t*, std::size_t) noexcept);
TDES_PRIVATE(DecryptBlocksMode, void (TDES::*)(const std::uint8_t*, std::uint8_t*, std::size_t) noexcept);

}  // namespace

void TDESInspector::SetKey(const TBlock& key) { (des.*Address(SetKeyTag{}))(key); }
void TDESInspector::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    (des.*Address(EncryptBlocksModeTag{}))(in, out, n);
}
void TDESInspector::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    (des.*Address(DecryptBlocksModeTag{}))(in, out, n);
}

}  // namespace Des
