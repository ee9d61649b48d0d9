// Writes a palette bitmap as a PNG file (RGB), each pixel enlarged to a `scale` x `scale` square.
#pragma once

#include <string>

#include "vcl/bitmap.h"

namespace VclHost {

// Raises std::runtime_error when the file cannot be written.
void WritePng(const Vcl::TBitmap& bitmap, int scale, const std::string& file_name);

}  // namespace VclHost
