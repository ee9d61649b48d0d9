// SPDX-License-Identifier: MIT
// Which engine runs the modes whose blocks are independent (ECB, CBC and CFB decryption): the
// scalar engine alone, or a bitsliced engine for long runs. Chosen once from the CPU's features;
// the environment variable DES_ENGINE (scalar, bitslice64, avx2, avx512, neon) can name one the
// CPU has, for tests and measurements. The serial modes always run on the scalar engine.
#pragma once

#include <cstdint>
#include <string_view>

#include "des/engine/bitslice/engines.h"

namespace Des::detail {

enum class EnginePath : std::uint8_t { Scalar, Bitslice64, Avx2, Avx512, Neon };
inline constexpr EnginePath kEnginePaths[] = {EnginePath::Scalar, EnginePath::Bitslice64, EnginePath::Avx2,
                                              EnginePath::Avx512, EnginePath::Neon};

const char* EnginePathName(EnginePath path) noexcept;
// The path named `name` (as EnginePathName gives it); false for an unknown name.
bool ParseEnginePath(std::string_view name, EnginePath& path) noexcept;
// Built into the library and run by this CPU.
bool EnginePathAvailable(EnginePath path) noexcept;
// The best available path, or DES_ENGINE where it names an available one; read once.
EnginePath DefaultEnginePath() noexcept;
// The path in force: the one forced below, or the default.
EnginePath ActiveEnginePath() noexcept;
// Test and benchmark hook: forces an available path for the whole process (false if the path is
// not available); Unforce returns to the default.
bool ForceEnginePath(EnginePath path) noexcept;
void UnforceEnginePath() noexcept;
// The bitsliced engine of the path in force; null for the scalar path.
const bitslice::SlicedEngine* ActiveSlicedEngine() noexcept;

}  // namespace Des::detail
