// SPDX-License-Identifier: MIT
#include "picture.h"

#include <charconv>
#include <sstream>
#include <stdexcept>

#include "little_endian.h"

namespace ResGen {

namespace {

void Fail(int line, const std::string& what) { throw std::runtime_error("line " + std::to_string(line) + ": " + what); }

// BITMAPINFOHEADER.
void PutInfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bpp, std::uint32_t image_size,
                   std::uint32_t colours) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bpp));
    Put32(out, 0);  // uncompressed
    Put32(out, image_size);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, colours);
    Put32(out, 0);
}

void PutPalette(std::vector<std::uint8_t>& out, const std::vector<TColour>& palette, std::size_t entries) {
    for (std::size_t i = 0; i < entries; ++i) {
        const TColour c = i < palette.size() ? palette[i] : TColour{0, 0, 0, false};
        out.insert(out.end(), {c.B, c.G, c.R, 0});
    }
}

std::size_t Stride(int width, int bpp) { return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32) * 4; }

}  // namespace

TPicture ParsePicture(const std::string& text) {
    TPicture pic;
    std::vector<char> keys;
    std::istringstream in(text);
    int line_no = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_no;
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "size") {
            if (!(words >> pic.Width >> pic.Height) || pic.Width <= 0 || pic.Height <= 0 || pic.Width > 256 || pic.Height > 256)
                Fail(line_no, "size W H expected");
        } else if (word == "colour") {
            std::string key, value;
            if (!(words >> key >> value) || key.size() != 1) Fail(line_no, "colour X #RRGGBB expected");
            TColour c{0, 0, 0, value == "none"};
            if (!c.Transparent) {
                std::uint32_t rgb = 0;
                const char* digits = value.data() + 1;
                if (value.size() != 7 || value[0] != '#' || std::from_chars(digits, digits + 6, rgb, 16).ptr != digits + 6)
                    Fail(line_no, "colour X #RRGGBB expected");
                c = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), false};
            }
            keys.push_back(key[0]);
            pic.Palette.push_back(c);
        } else {
            if (pic.Width == 0) Fail(line_no, "size must come before the pixels");
            if (static_cast<int>(line.size()) != pic.Width) Fail(line_no, "row of " + std::to_string(pic.Width) + " pixels expected");
            for (const char k : line) {
                std::size_t i = 0;
                while (i < keys.size() && keys[i] != k) ++i;
                if (i == keys.size()) Fail(line_no, std::string("no colour for '") + k + "'");
                pic.Pixels.push_back(static_cast<std::uint8_t>(i));
            }
        }
    }
    if (pic.Width == 0 || pic.Pixels.size() != static_cast<std::size_t>(pic.Width * pic.Height))
        Fail(line_no, std::to_string(pic.Height) + " rows expected");
    return pic;
}

std::vector<std::uint8_t> EncodeBitmap8(const TPicture& pic) {
    if (pic.Palette.size() > 256) throw std::runtime_error("a bitmap has at most 256 colours");
    for (const TColour& c : pic.Palette)
        if (c.Transparent) throw std::runtime_error("a bitmap has no transparent colour");
    const std::size_t stride = Stride(pic.Width, 8);
    const auto image_size = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(pic.Height));
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<std::uint8_t> out{'B', 'M'};
    Put32(out, offset + image_size);
    Put32(out, 0);
    Put32(out, offset);
    PutInfoHeader(out, pic.Width, pic.Height, 8, image_size, 256);
    PutPalette(out, pic.Palette, 256);
    for (int y = pic.Height - 1; y >= 0; --y) {
        for (int x = 0; x < pic.Width; ++x) out.push_back(pic.Pixels[static_cast<std::size_t>(y * pic.Width + x)]);
        out.resize(out.size() + stride - static_cast<std::size_t>(pic.Width), 0);
    }
    return out;
}

std::vector<std::uint8_t> EncodeIcon4(const TPicture& pic) {
    // Index 0 is black: a transparent pixel is colour 0 under a set mask bit, so the screen shows through.
    std::vector<TColour> palette{{0, 0, 0, false}};
    std::vector<std::uint8_t> map;
    for (const TColour& c : pic.Palette) {
        if (c.Transparent || (c.R == 0 && c.G == 0 && c.B == 0)) {
            map.push_back(0);
            continue;
        }
        map.push_back(static_cast<std::uint8_t>(palette.size()));
        palette.push_back(c);
    }
    if (palette.size() > 16) throw std::runtime_error("an icon has at most 16 colours");
    const std::size_t xor_stride = Stride(pic.Width, 4);
    const std::size_t and_stride = Stride(pic.Width, 1);
    const auto h = static_cast<std::size_t>(pic.Height);
    const auto image_size = static_cast<std::uint32_t>((xor_stride + and_stride) * h);
    const std::uint32_t bytes = 40 + 16 * 4 + image_size;

    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, 1);  // one image
    out.push_back(static_cast<std::uint8_t>(pic.Width));
    out.push_back(static_cast<std::uint8_t>(pic.Height));
    out.push_back(16);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, bytes);
    Put32(out, 6 + 16);
    PutInfoHeader(out, pic.Width, pic.Height * 2, 4, image_size, 16);
    PutPalette(out, palette, 16);
    for (int y = pic.Height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(xor_stride, 0);
        for (int x = 0; x < pic.Width; ++x) {
            const std::uint8_t index = map[pic.Pixels[static_cast<std::size_t>(y * pic.Width + x)]];
            row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = pic.Height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(and_stride, 0);
        for (int x = 0; x < pic.Width; ++x)
            if (pic.Palette[pic.Pixels[static_cast<std::size_t>(y * pic.Width + x)]].Transparent)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace ResGen
