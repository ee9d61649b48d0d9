// SPDX-License-Identifier: MIT
// A wipe the compiler may not drop: the bytes are secrets and are dead after the wipe, which is
// exactly the store an optimiser would otherwise remove.
#pragma once

#include <cstddef>
#include <string.h>
#include <type_traits>

#include "des/engine/vector_registers.h"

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


// Clears the vector registers when the scope ends: at the top of a call that moves secrets, so
// that none of them is left in a register for the caller's next call to save.
class VectorRegistersClearedOnExit {
public:
    VectorRegistersClearedOnExit() = default;
    VectorRegistersClearedOnExit(const VectorRegistersClearedOnExit&) = delete;
    VectorRegistersClearedOnExit& operator=(const VectorRegistersClearedOnExit&) = delete;
    ~VectorRegistersClearedOnExit() { ClearVectorRegisters(); }
};

// When the scope ends (by return or throw), wipes the `Depth` bytes of stack below its frame,
// where the calls made in it left their frames, and clears the vector registers: at the top of a
// call whose callees handle secrets.
template <std::size_t Depth>
class StackWipedOnExit {
public:
    StackWipedOnExit() = default;
    StackWipedOnExit(const StackWipedOnExit&) = delete;
    StackWipedOnExit& operator=(const StackWipedOnExit&) = delete;
    ~StackWipedOnExit() {
        SecureWipeStackBelow<Depth>();
        ClearVectorRegisters();
    }
};

}  // namespace Des::detail
