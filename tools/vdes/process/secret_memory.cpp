// SPDX-License-Identifier: MIT
#include "tools/vdes/process/secret_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "des/secure_wipe.h"

extern char** environ;

namespace Vdes {

void DisableCoreDumps() noexcept {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void LockInMemory(const void* data, std::size_t size) noexcept {
    if (data == nullptr || size == 0) return;
    const long page_size = sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = page_size > 0 ? static_cast<std::uintptr_t>(page_size) : 4096;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + size;
    mlock(reinterpret_cast<const void*>(begin), end - begin);  // refused: swap stays possible, nothing else changes
}

// Not inlined, so that its area lies below the frame of whoever calls it. The vector registers go
// too: the string routines that handled a key text leave pieces of it there, and the next lazily
// bound call of a library (at exit, libstdc++'s own) would save them into the stack.
[[gnu::noinline]] void WipeStackBelow() noexcept {
    unsigned char area[64 * 1024];
    Des::SecureWipe(area);
    asm volatile("" : : "r"(area) : "memory");
    Des::ClearVectorRegisters();
}

void WipeEnvironmentVariable(const char* name) noexcept {
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, length) != 0 || (*entry)[length] != '=') continue;
        char* value = *entry + length + 1;
        Des::SecureWipe({value, std::strlen(value)});
    }
    unsetenv(name);
}

}  // namespace Vdes
