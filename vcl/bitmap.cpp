// SPDX-License-Identifier: MIT
#include "vcl/bitmap.h"

namespace Vcl {

namespace {

// Little-endian reads that fail softly past the end.
struct TReader {
    std::span<const std::uint8_t> Data;
    bool Has(std::size_t at, std::size_t n) const { return at <= Data.size() && n <= Data.size() - at; }
    std::uint32_t U16(std::size_t at) const {
        return Has(at, 2) ? std::uint32_t{Data[at]} | (std::uint32_t{Data[at + 1]} << 8u) : 0u;
    }
    std::uint32_t U32(std::size_t at) const { return Has(at, 4) ? U16(at) | (U16(at + 2) << 16u) : 0; }
};

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kInfoHeader = 40;

}  // namespace

std::optional<TBitmap> ParseBitmap(std::span<const std::uint8_t> file) {
    const TReader r{file};
    if (!r.Has(0, kFileHeader + kInfoHeader) || file[0] != 'B' || file[1] != 'M') return std::nullopt;
    const std::size_t info = kFileHeader;
    const std::uint32_t bits_offset = r.U32(10);
    const auto width = static_cast<std::int32_t>(r.U32(info + 4));
    const auto height = static_cast<std::int32_t>(r.U32(info + 8));
    const std::uint32_t bpp = r.U16(info + 14);
    if (r.U32(info) != kInfoHeader || r.U16(info + 12) != 1 || r.U32(info + 16) != 0) return std::nullopt;
    if (width <= 0 || height == 0 || width > 4096 || height > 4096 || height < -4096) return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8) return std::nullopt;
    std::uint32_t colours = r.U32(info + 32);
    if (colours == 0) colours = 1u << bpp;
    if (colours > (1u << bpp) || !r.Has(info + kInfoHeader, colours * 4)) return std::nullopt;

    TBitmap bmp{width, height < 0 ? -height : height, static_cast<int>(bpp), {}, {}};
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = info + kInfoHeader + i * 4;
        bmp.Palette.push_back({file[at + 2], file[at + 1], file[at]});
    }
    const std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    if (!r.Has(bits_offset, stride * static_cast<std::size_t>(bmp.Height))) return std::nullopt;
    bmp.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(bmp.Height));
    for (int y = 0; y < bmp.Height; ++y) {
        // Rows are stored bottom-up unless the height is negative.
        const int stored_row = height > 0 ? bmp.Height - 1 - y : y;
        const std::size_t row = bits_offset + static_cast<std::size_t>(stored_row) * stride;
        for (int x = 0; x < width; ++x) {
            const std::size_t bit = static_cast<std::size_t>(x) * bpp;
            const std::uint8_t byte = file[row + bit / 8];
            const auto index = static_cast<std::uint8_t>((byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
            if (index >= colours) return std::nullopt;
            bmp.Pixels[static_cast<std::size_t>(y * width + x)] = index;
        }
    }
    return bmp;
}

std::optional<TIconInfo> ParseIcon(std::span<const std::uint8_t> file) {
    const TReader r{file};
    if (!r.Has(0, 6 + 16) || r.U16(0) != 0 || r.U16(2) != 1 || r.U16(4) == 0) return std::nullopt;
    const std::uint32_t size = r.U32(6 + 8);
    const std::uint32_t offset = r.U32(6 + 12);
    if (!r.Has(offset, size) || size < kInfoHeader || r.U32(offset) != kInfoHeader) return std::nullopt;
    const auto width = static_cast<std::int32_t>(r.U32(offset + 4));
    const auto height = static_cast<std::int32_t>(r.U32(offset + 8));  // colour and mask bitmaps
    const std::uint32_t bpp = r.U16(offset + 14);
    std::uint32_t colours = r.U32(offset + 32);
    if (colours == 0 && bpp <= 8) colours = 1u << bpp;
    if (width <= 0 || height <= 0 || height % 2 != 0) return std::nullopt;
    return TIconInfo{static_cast<int>(r.U16(4)), width, height / 2, static_cast<int>(bpp), static_cast<int>(colours)};
}

}  // namespace Vcl
