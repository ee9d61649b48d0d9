#include "tools/vdes/formats/padding_scheme.h"

namespace Vdes {

std::size_t Pkcs7Padding::Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const {
    const std::size_t p = BlockSize - length % BlockSize;
    for (std::size_t i = length; i < length + p; ++i) tail[i] = static_cast<std::uint8_t>(p);
    return length + p;
}

std::optional<std::size_t> Pkcs7Padding::DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const {
    const unsigned p = block[BlockSize - 1];
    unsigned bad = (p == 0) | (p > BlockSize);
    for (std::size_t i = 0; i < BlockSize; ++i) {
        const unsigned in_padding = BlockSize - i <= p;  // the last p bytes
        bad |= in_padding & (block[i] != p);
    }
    if (bad != 0) return std::nullopt;
    return BlockSize - p;
}

}  // namespace Vdes
