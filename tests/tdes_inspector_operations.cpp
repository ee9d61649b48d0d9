// SPDX-License-Identifier: MIT
// The inspector's calls of TDES's internal operations.
#include "tests/tdes_private.h"

namespace Des {

namespace {

TDES_PRIVATE(GetBit, std::uint8_t (*)(std::span<const std::uint8_t>, std::uint8_t) noexcept);
TDES_PRIVATE(SetBit, void (*)(std::span<std::uint8_t>, std::uint8_t, std::uint8_t) noexcept);
TDES_PRIVATE(Shift, void (*)(TBitArray<28>&) noexcept);
TDES_PRIVATE(SubKey, void (TDES::*)(std::uint8_t, TBitArray<48>&) noexcept);
TDES_PRIVATE(SetKey, void (TDES::*)(const TBlock&) noexcept);
TDES_PRIVATE(F, void (TDES::*)(const TBitArray<48>&) noexcept);
TDES_PRIVATE(DES_encipher, void (TDES::*)() noexcept);
TDES_PRIVATE(DES_decipher, void (TDES::*)() noexcept);
TDES_PRIVATE(EncryptBlocksMode, void (TDES::*)(const std::uint8_t*, std::uint8_t*, std::size_t) noexcept);
TDES_PRIVATE(DecryptBlocksMode, void (TDES::*)(const std::uint8_t*, std::uint8_t*, std::size_t) noexcept);

}  // namespace

std::uint8_t TDESInspector::GetBit(std::span<const std::uint8_t> a, std::uint8_t bit) {
    return Address(GetBitTag{})(a, bit);
}
void TDESInspector::SetBit(std::span<std::uint8_t> a, std::uint8_t bit, std::uint8_t v) {
    Address(SetBitTag{})(a, bit, v);
}
void TDESInspector::Shift(TBitArray<28>& h) { Address(ShiftTag{})(h); }
void TDESInspector::SubKey(std::uint8_t n, TBitArray<48>& k) { (des.*Address(SubKeyTag{}))(n, k); }
void TDESInspector::SetKey(const TBlock& key) { (des.*Address(SetKeyTag{}))(key); }
void TDESInspector::F(const TBitArray<48>& k) { (des.*Address(FTag{}))(k); }
void TDESInspector::Encipher() { (des.*Address(DES_encipherTag{}))(); }
void TDESInspector::Decipher() { (des.*Address(DES_decipherTag{}))(); }
void TDESInspector::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    (des.*Address(EncryptBlocksModeTag{}))(in, out, n);
}
void TDESInspector::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    (des.*Address(DecryptBlocksModeTag{}))(in, out, n);
}

}  // namespace Des
