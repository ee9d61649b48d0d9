// SPDX-License-Identifier: MIT
// The picture formats of package resources, decoded for a host that shows or saves them:
// device-independent bitmaps (a whole .bmp file, uncompressed, 1 to 8 bits per pixel with a colour
// table) and icons (a whole .ico file; the first image is described).
#pragma once

#include "vcl/requires_cxx20.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vcl/export.h"

namespace Vcl {

struct VARO_VCL_API TRgb {
    std::uint8_t R, G, B;
    bool operator==(const TRgb&) const = default;
};

struct VARO_VCL_API TBitmap {
    int Width;
    int Height;
    int BitsPerPixel;
    std::vector<TRgb> Palette;          // the whole colour table
    std::vector<std::uint8_t> Pixels;  // palette indices, top row first, Width * Height
    TRgb At(int x, int y) const { return Palette[Pixels[static_cast<std::size_t>(y * Width + x)]]; }
};

// nullopt for anything that is not a well-formed palette bitmap.
VARO_VCL_API std::optional<TBitmap> ParseBitmap(std::span<const std::uint8_t> file);

struct VARO_VCL_API TIconInfo {
    int ImageCount;
    int Width;
    int Height;
    int BitsPerPixel;
    int Colours;  // entries in the colour table of the first image
};

VARO_VCL_API std::optional<TIconInfo> ParseIcon(std::span<const std::uint8_t> file);

}  // namespace Vcl
