// SPDX-License-Identifier: MIT
// The fold of a key or IV of any length onto one 8-byte block, for both faces (TDES's key and IV
// loading, and the API's FoldOntoBlock): byte i is XORed into position i mod 8 of a zero block,
// so that 8 bytes are used as they are.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace Des::core {

namespace fold_detail {
template <std::size_t Extent>
std::uint64_t FoldBytes(std::span<const std::uint8_t, Extent> bytes) noexcept {
    std::uint64_t folded = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t shift = std::endian::native == std::endian::little ? 8 * (i % 8) : 56 - 8 * (i % 8);
        folded ^= static_cast<std::uint64_t>(bytes[i]) << shift;
    }
    return folded;
}
}  // namespace fold_detail

// Byte loads into a register: no XOR chain through memory, and no wide load that must wait for a
// caller's byte stores to the key just written (stores do not forward to a wider load). Eight
// bytes, the usual key, take a loop of fixed length, which the compiler lays out as eight loads
// and shifts.
inline std::array<std::uint8_t, 8> FoldOntoBlock(std::span<const std::uint8_t> bytes) noexcept {
    const std::uint64_t folded =
        bytes.size() == 8 ? fold_detail::FoldBytes(bytes.first<8>()) : fold_detail::FoldBytes(bytes);
    std::array<std::uint8_t, 8> block;
    std::memcpy(block.data(), &folded, 8);
    return block;
}

}  // namespace Des::core
