// SPDX-License-Identifier: MIT
#include "tests/support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length: " + hex);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

Des::TBlock BlockFromHex(const std::string& hex) {
    const auto bytes = FromHex(hex);
    if (bytes.size() != 8) throw std::invalid_argument("not a block: " + hex);
    Des::TBlock block;
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

std::vector<std::vector<std::string>> ReadVectorFile(const std::string& name) {
    const std::string path = std::string(DES_TEST_DATA_DIR) + "/" + name;
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot open " + path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) row.push_back(field);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

std::vector<std::uint8_t> RandomBytes(std::mt19937_64& rng, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

Des::TBlock RandomBlock(std::mt19937_64& rng) {
    Des::TBlock block;
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    return block;
}

}  // namespace TestSupport
