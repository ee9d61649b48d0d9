// SPDX-License-Identifier: MIT
// The search of the memory residue tests: the process's writable memory read through
// /proc/self/mem for copies of known secrets, which live in a private mapping (the arena) that the
// search skips; and the test's own ways of handling those secrets without leaving copies of its
// own (one byte at a time through general registers, deep below the search's frames).
#pragma once

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace MemorySearch {

// One private mapping: the secrets the test knows, and the buffer the search reads into.
class Arena {
public:
    static constexpr std::size_t kSize = 4 << 20, kReadSize = 1 << 20, kGuard = 1 << 16;
    // Between two inaccessible guards, so that the kernel merges the mapping with no neighbour.
    Arena() {
        void* p = ::mmap(nullptr, kSize + 2 * kGuard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<std::uint8_t*>(p) + kGuard;
        if (::mprotect(base_, kSize, PROT_READ | PROT_WRITE) != 0) base_ = nullptr;
    }
    ~Arena() {
        if (base_ != nullptr) ::munmap(base_ - kGuard, kSize + 2 * kGuard);
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    bool Ok() const { return base_ != nullptr; }
    std::uint8_t* ReadBuffer() { return base_; }
    // `n` bytes for a secret, after the read buffer.
    std::uint8_t* Take(std::size_t n) {
        std::uint8_t* p = base_ + kReadSize + used_;
        used_ += (n + 63) / 64 * 64;
        return p;
    }
    bool Holds(std::uintptr_t begin, std::uintptr_t end) const {
        const auto b = reinterpret_cast<std::uintptr_t>(base_);
        return begin < b + kSize && b < end;
    }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t used_ = 0;
};

struct Needle {
    const std::uint8_t* bytes;
    std::size_t size;
    std::string what;
};

// Every place, outside the arena, where a needle occurs in a readable and writable mapping.
inline std::vector<std::string> FindInMemory(Arena& arena, const std::vector<Needle>& needles) {
    std::vector<std::string> found;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> regions;
    std::vector<std::string> names;
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            std::istringstream in(line);
            std::string range, perms, offset, device, inode, name;
            in >> range >> perms >> offset >> device >> inode;
            std::getline(in >> std::ws, name);
            if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w' || name == "[vvar]" || name == "[vsyscall]") continue;
            const auto dash = range.find('-');
            const std::uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
            if (arena.Holds(begin, end)) continue;
            regions.emplace_back(begin, end);
            names.push_back(name.empty() ? "anonymous" : name);
        }
    }
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        found.push_back("cannot open /proc/self/mem");
        return found;
    }
    constexpr std::size_t kOverlap = 64;  // longer than any needle
    std::uint8_t* buffer = arena.ReadBuffer();
    for (std::size_t r = 0; r < regions.size(); ++r) {
        for (std::uintptr_t at = regions[r].first; at < regions[r].second;) {
            const std::size_t want = std::min<std::uintptr_t>(Arena::kReadSize, regions[r].second - at);
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0) break;  // a guard page or the like
            for (const Needle& n : needles) {
                for (const std::uint8_t* p = buffer; p + n.size <= buffer + got; ++p) {
                    p = static_cast<const std::uint8_t*>(::memmem(p, static_cast<std::size_t>(buffer + got - p), n.bytes, n.size));
                    if (p == nullptr) break;
                    std::ostringstream where;
                    where << n.what << " at " << std::hex << at + static_cast<std::uintptr_t>(p - buffer) << " in "
                          << names[r];
                    found.push_back(where.str());
                }
            }
            if (static_cast<std::size_t>(got) < want || want < Arena::kReadSize) break;
            at += want - kOverlap;
        }
    }
    ::close(mem);
    // A needle that crosses the overlap is found twice: report each place once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Bytes that occur nowhere by chance, written straight into the arena.
inline void FillSecret(std::uint8_t* p, std::size_t n, std::uint64_t seed) {
    std::uint64_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        p[i] = static_cast<std::uint8_t>(x >> 32);
    }
}

// Runs `scenario` well below the current frame, so that what it leaves in the stack lies deeper
// than the search's own frames will reach.
template <class Scenario>
[[gnu::noinline]] void Deep(Scenario scenario) {
    volatile std::uint8_t room[128 * 1024];
    room[0] = 0;
    scenario();
    asm volatile("" : : "r"(room) : "memory");
}

// A copy one byte at a time through general registers, so that no vector register holds the bytes
// afterwards (where a later call could save them into the stack).
inline void CopySecret(std::uint8_t* to, const void* from, std::size_t n) {
    const volatile std::uint8_t* in = static_cast<const volatile std::uint8_t*>(from);
    volatile std::uint8_t* out = to;
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
}

// A comparison one byte at a time through general registers, for the same reason.
inline bool SameSecret(const void* a, const void* b, std::size_t n) {
    const volatile std::uint8_t* x = static_cast<const volatile std::uint8_t*>(a);
    const volatile std::uint8_t* y = static_cast<const volatile std::uint8_t*>(b);
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<std::uint8_t>(x[i] ^ y[i]);
    return diff == 0;
}

// A string's bytes wiped where they are, then the string released.
inline void WipeString(std::string& s) {
    explicit_bzero(s.data(), s.size());
    s.clear();
    s.shrink_to_fit();
}

}  // namespace MemorySearch
