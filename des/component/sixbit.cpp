// SPDX-License-Identifier: MIT
// TDES's six-bit text, and the alphabet and character values the unit exports: the core's codec
// (des/core/six_bit.h).
#include "des/core/six_bit.h"
#include "des/des.h"

namespace Des {

const std::array<char, 64> SixBitAlphabet = core::kSixBitAlphabet;

std::uint8_t CharToSixBits(char c) noexcept { return core::SixBitValue(c); }

std::string TDES::EncodeString(const std::string& in) const {
    std::string text(core::SixBitTextLength(in.size()), '\0');
    core::EncodeSixBit(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), text.data());
    return text;
}

std::string TDES::DecodeString(const std::string& in) const {
    std::string bytes(core::SixBitDataLength(in.size()), '\0');
    core::DecodeSixBit(in.data(), in.size(), reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

}  // namespace Des
