// SPDX-License-Identifier: MIT
// A version resource (VS_VERSIONINFO) as a host reads it: the fixed file information and the
// texts of its string tables.
#pragma once

#include "vcl/requires_cxx20.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vcl/export.h"

namespace Vcl {

using TVersionNumber = std::array<std::uint16_t, 4>;  // major, minor, release, build

struct VARO_VCL_API TVersionInfo {
    TVersionNumber FileVersion;
    TVersionNumber ProductVersion;
    std::vector<std::pair<std::string, std::string>> Strings;  // key, value (ASCII as stored)
};

VARO_VCL_API std::optional<TVersionInfo> ParseVersionInfo(std::span<const std::uint8_t> resource);

VARO_VCL_API std::string VersionText(const TVersionNumber& v);  // "1.0.0.0"

}  // namespace Vcl
