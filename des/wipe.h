// SPDX-License-Identifier: MIT
// A wipe the compiler may not drop: the bytes are secrets and are dead after the wipe, which is
// exactly the store an optimiser would otherwise remove.
#pragma once

#include <cstddef>
#include <string.h>
#include <type_traits>

namespace Des::detail {

inline void SecureWipe(void* data, std::size_t size) noexcept { explicit_bzero(data, size); }

template <class T>
inline void SecureWipe(T& object) noexcept {
    static_assert(std::is_trivially_copyable_v<T>, "only plain data can be wiped byte by byte");
    SecureWipe(&object, sizeof object);
}

// Zeroes `Size` bytes of the stack below the caller's frame, where the functions it called may have
// left copies of secrets (spilled registers, locals). Not inlined, so that its area lies below the
// caller's frame.
template <std::size_t Size>
[[gnu::noinline]] void SecureWipeStackBelow() noexcept {
    unsigned char area[Size];
    SecureWipe(area, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
}

}  // namespace Des::detail
