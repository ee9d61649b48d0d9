// SPDX-License-Identifier: MIT
// A palette bitmap as the bytes of a PNG file (RGB), each pixel enlarged to a `scale` x `scale` square.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/bitmap.h"

namespace VclHost {

std::vector<std::uint8_t> PngBytes(const Vcl::TBitmap& bitmap, int scale);

}  // namespace VclHost
