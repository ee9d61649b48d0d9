// SPDX-License-Identifier: MIT
#include "bmp_writer.h"

#include <cstdint>
#include <vector>


namespace VclHost {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8u));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16u);
}

}  // namespace

std::vector<std::uint8_t> BmpBytes(const Vcl::TBitmap& bitmap, int scale) {
    const auto width = static_cast<std::uint32_t>(bitmap.Width * scale);
    const auto height = static_cast<std::uint32_t>(bitmap.Height * scale);
    const auto colours = static_cast<std::uint32_t>(bitmap.Palette.size());
    const std::uint32_t stride = (width + 3u) & ~3u;  // rows end on a 4-byte boundary
    const std::uint32_t bits_offset = 14 + 40 + 4 * colours;
    std::vector<std::uint8_t> out;
    out.reserve(bits_offset + std::size_t{stride} * height);
    out.push_back('B');                     // BITMAPFILEHEADER
    out.push_back('M');
    Put32(out, bits_offset + stride * height);
    Put32(out, 0);
    Put32(out, bits_offset);
    Put32(out, 40);                         // BITMAPINFOHEADER
    Put32(out, width);
    Put32(out, height);                     // positive: rows bottom-up
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);                          // no compression
    Put32(out, stride * height);
    Put32(out, 2835);                       // 72 dots per inch
    Put32(out, 2835);
    Put32(out, colours);
    Put32(out, 0);
    for (const Vcl::TRgb& c : bitmap.Palette) {
        out.push_back(c.B);
        out.push_back(c.G);
        out.push_back(c.R);
        out.push_back(0);
    }
    for (std::uint32_t row = height; row-- > 0;) {
        const std::size_t y = row / static_cast<std::uint32_t>(scale);
        for (std::uint32_t x = 0; x < stride; ++x)
            out.push_back(x < width ? bitmap.Pixels[y * static_cast<std::size_t>(bitmap.Width) + x / static_cast<std::uint32_t>(scale)] : 0);
    }
    return out;
}

}  // namespace VclHost
