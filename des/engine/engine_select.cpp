// SPDX-License-Identifier: MIT
#include "des/engine/engine_select.h"
#include "des/engine_path.h"

#include <atomic>
#include <cstdlib>
#include <stdlib.h>  // secure_getenv

#if defined(__aarch64__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace Des::detail {

namespace {

const bitslice::SlicedEngine* EngineOf(EnginePath path) noexcept {
    switch (path) {
    case EnginePath::Scalar: return nullptr;
    case EnginePath::Bitslice64: return bitslice::PortableEngine();
    case EnginePath::Avx2: return bitslice::Avx2Engine();
    case EnginePath::Avx512: return bitslice::Avx512Engine();
    case EnginePath::Neon: return bitslice::NeonEngine();
    }
    return nullptr;
}

bool CpuRuns(EnginePath path) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    if (path == EnginePath::Avx2) return __builtin_cpu_supports("avx2");
    // The AVX-512 path also runs AVX2 code (the key schedule).
    if (path == EnginePath::Avx512) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2");
#endif
#if defined(__aarch64__) && defined(__linux__)
    if (path == EnginePath::Neon) return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#endif
    return path == EnginePath::Scalar || path == EnginePath::Bitslice64;
}

// -1: nothing forced; otherwise the forced EnginePath.
std::atomic<int> g_forced{-1};

}  // namespace

const char* EnginePathName(EnginePath path) noexcept {
    switch (path) {
    case EnginePath::Scalar: return "scalar";
    case EnginePath::Bitslice64: return "bitslice64";
    case EnginePath::Avx2: return "avx2";
    case EnginePath::Avx512: return "avx512";
    case EnginePath::Neon: return "neon";
    }
    return "?";
}

bool ParseEnginePath(std::string_view name, EnginePath& path) noexcept {
    for (const EnginePath p : kEnginePaths) {
        if (name == EnginePathName(p)) {
            path = p;
            return true;
        }
    }
    return false;
}

bool EnginePathAvailable(EnginePath path) noexcept {
    return (path == EnginePath::Scalar || EngineOf(path) != nullptr) && CpuRuns(path);
}

namespace {

struct DefaultChoice {
    EnginePath path;
    EngineRequest request;
};

const DefaultChoice& Default() noexcept {
    static const DefaultChoice chosen = [] {
        EngineRequest request = EngineRequest::NotSet;
        // Not taken from the caller of a setuid or setgid program, who could otherwise force the
        // table-driven path, which is not constant-time.
        if (const char* env = ::secure_getenv("DES_ENGINE")) {
            EnginePath named{};
            if (!ParseEnginePath(env, named)) request = EngineRequest::Unknown;
            else if (!EnginePathAvailable(named)) request = EngineRequest::Unavailable;
            else return DefaultChoice{named, EngineRequest::Taken};
        }
        for (const EnginePath p : {EnginePath::Avx512, EnginePath::Avx2, EnginePath::Neon, EnginePath::Bitslice64})
            if (EnginePathAvailable(p)) return DefaultChoice{p, request};
        return DefaultChoice{EnginePath::Scalar, request};
    }();
    return chosen;
}

}  // namespace

EnginePath DefaultEnginePath() noexcept { return Default().path; }

EnginePath ActiveEnginePath() noexcept {
    const int forced = g_forced.load(std::memory_order_relaxed);
    return forced < 0 ? DefaultEnginePath() : static_cast<EnginePath>(forced);
}

bool ForceEnginePath(EnginePath path) noexcept {
    if (!EnginePathAvailable(path)) return false;
    g_forced.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

void UnforceEnginePath() noexcept { g_forced.store(-1, std::memory_order_relaxed); }

const bitslice::SlicedEngine* ActiveSlicedEngine() noexcept { return EngineOf(ActiveEnginePath()); }

}  // namespace Des::detail

namespace Des {

const char* EngineInUse() noexcept { return detail::EnginePathName(detail::ActiveEnginePath()); }

EngineRequest EngineRequestOutcome() noexcept { return detail::Default().request; }

}  // namespace Des
