// SPDX-License-Identifier: MIT
// Masks and selections without branches, for code whose data must not steer the time it takes:
// a mask is all ones for true and 0 for false, made by arithmetic the compiler keeps as such.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Des::api {

using Mask = std::uint64_t;

// Keeps a value opaque to the optimiser, so that it cannot turn a mask back into a branch.
inline Mask Barrier(Mask x) noexcept {
#if defined(__GNUC__)
    asm("" : "+r"(x));
#endif
    return x;
}

// All ones when a < b (both below 2^63), else 0: the borrow of a - b.
inline Mask LessMask(std::uint64_t a, std::uint64_t b) noexcept { return Barrier(0 - ((a - b) >> 63)); }
inline Mask ZeroMask(std::uint64_t x) noexcept { return LessMask(x, 1); }
inline Mask EqualMask(std::uint64_t a, std::uint64_t b) noexcept { return ZeroMask(a ^ b); }
inline std::uint64_t Select(Mask m, std::uint64_t yes, std::uint64_t no) noexcept { return (yes & m) | (no & ~m); }

// Whether the first `size` bytes of a and b are equal; reads them all whatever they hold.
inline bool EqualBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) noexcept {
    std::uint64_t diff = 0;
    for (std::size_t i = 0; i < size; ++i) diff |= static_cast<std::uint64_t>(a[i] ^ b[i]);
    return Barrier(ZeroMask(diff)) != 0;
}

}  // namespace Des::api
