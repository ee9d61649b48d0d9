// SPDX-License-Identifier: MIT
// A version resource (VS_VERSIONINFO): fixed file information with the given file and product
// version, and one string table (US English, code page 1252) whose standard keys are all empty.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ResGen {

std::vector<std::uint8_t> EncodeVersionResource(const std::array<std::uint16_t, 4>& version);

}  // namespace ResGen
