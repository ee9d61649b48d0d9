// SPDX-License-Identifier: MIT
// Pictures kept as text in the repository, and their conversion to the resource formats.
//
//   // comment lines start with "//"
//   size 4 2
//   colour . #008080       one character per colour, in palette order
//   colour # #000000
//   colour - none          transparent (icons only)
//   .##.
//   #..#
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ResGen {

struct TColour {
    std::uint8_t R, G, B;
    bool Transparent;
};

struct TPicture {
    int Width = 0;
    int Height = 0;
    std::vector<TColour> Palette;
    std::vector<std::uint8_t> Pixels;  // palette indices, top row first
};

// Raises std::runtime_error naming the line of a malformed picture.
TPicture ParsePicture(const std::string& text);

// A whole .bmp file: 8 bits per pixel, a 256-entry colour table (the picture's colours first,
// the rest black), rows bottom-up.
std::vector<std::uint8_t> EncodeBitmap8(const TPicture& picture);

// A whole .ico file with one 16-colour image and its transparency mask.
std::vector<std::uint8_t> EncodeIcon4(const TPicture& picture);

}  // namespace ResGen
