// SPDX-License-Identifier: MIT
// The library's wipes, for a program's own copies of keys, passphrases and messages: what the
// library does to its own memory after each call (see des/cipher.h, "Wiping").
//
//   std::array<std::uint8_t, 24> key = ...;
//   ...
//   Des::SecureWipe(key);   // zeroed, though the compiler sees no later read
//
// A program that calls these through the shared library binds them at load (-z now): a first call
// bound lazily goes through the dynamic linker's resolver, which saves the vector registers into
// the stack, where no wipe looks.
#pragma once

#include "des/requires_cxx20.h"

#include "des/cipher.h"
#include "des/export.h"

namespace Des {

// Zeroes `bytes` with stores the compiler may not drop: the bytes are dead afterwards, which is
// exactly the store an optimiser would otherwise remove.
VARO_DES_API void SecureWipe(MutableByteView bytes) noexcept;

// Zeroes the vector registers a call may change (on x86-64 all of them, on AArch64 v0-v7 and
// v16-v31): copies, string routines and transposes leave pieces of the data they moved there.
VARO_DES_API void ClearVectorRegisters() noexcept;

}  // namespace Des
