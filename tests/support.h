// SPDX-License-Identifier: MIT
// Shared helpers of the test suite: hex, vector files, and read access to TDES's fields.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "des/des.h"
#include "tests/tdes_inspector.h"

namespace TestSupport {

std::vector<std::uint8_t> FromHex(const std::string& hex);
std::string ToHex(std::span<const std::uint8_t> bytes);
Des::TBlock BlockFromHex(const std::string& hex);

// The whitespace-separated fields of each non-comment line of a test data file.
std::vector<std::vector<std::string>> ReadVectorFile(const std::string& name);

std::vector<std::uint8_t> RandomBytes(std::mt19937_64& rng, std::size_t n);
Des::TBlock RandomBlock(std::mt19937_64& rng);

}  // namespace TestSupport
