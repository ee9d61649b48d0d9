// SPDX-License-Identifier: MIT
// Keeping key material out of core files, swap and the process's environment.
#pragma once

#include <cstddef>

namespace Vdes {

// No core file, whatever the signal: RLIMIT_CORE 0, and the process marked not dumpable (which
// also keeps other processes of the same user from reading its memory through /proc or ptrace).
void DisableCoreDumps() noexcept;

// Locks the pages that hold [data, data + size) in memory so they are never written to swap.
// Best effort: where the system refuses (RLIMIT_MEMLOCK), the run goes on. Pages stay locked until
// the process ends.
void LockInMemory(const void* data, std::size_t size) noexcept;

// Zeroes the stack below the caller's frame, where the functions it called may have left copies
// of what they handled: spilled registers, and the vector registers the dynamic linker saves
// there when it resolves a library function on its first call. Then zeroes the vector registers,
// so that no later first call saves what they still hold.
void WipeStackBelow() noexcept;

// Overwrites the value of every NAME=value entry of this process's environment in place, so that
// /proc/PID/environ no longer shows it, then removes NAME from the environment.
void WipeEnvironmentVariable(const char* name) noexcept;

}  // namespace Vdes
