// SPDX-License-Identifier: MIT
// A version resource (VS_VERSIONINFO): fixed file information with the given file and product
// version, and one string table (US English, code page 1252) with the ten standard keys in their
// usual order, each with its text from `texts` (ASCII), empty when `texts` has none.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ResGen {

// The keys a string table holds, in order.
extern const char* const kVersionKeys[10];

std::vector<std::uint8_t> EncodeVersionResource(const std::array<std::uint16_t, 4>& version,
                                                const std::map<std::string, std::string>& texts = {});

}  // namespace ResGen
