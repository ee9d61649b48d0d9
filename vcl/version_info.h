// A version resource (VS_VERSIONINFO) as a host reads it: the fixed file information and the
// texts of its string tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Vcl {

using TVersionNumber = std::array<std::uint16_t, 4>;  // major, minor, release, build

struct TVersionInfo {
    TVersionNumber FileVersion;
    TVersionNumber ProductVersion;
    std::vector<std::pair<std::string, std::string>> Strings;  // key, value (ASCII as stored)
};

std::optional<TVersionInfo> ParseVersionInfo(std::span<const std::uint8_t> resource);

std::string VersionText(const TVersionNumber& v);  // "1.0.0.0"

}  // namespace Vcl
