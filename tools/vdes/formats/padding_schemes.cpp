#include "tools/vdes/formats/padding_schemes.h"

#include <algorithm>
#include <openssl/rand.h>

#include "tools/vdes/process/failure.h"

// The checks look at every byte of the block whatever they hold, so the time taken tells nothing
// of where a padding went wrong.

namespace Vdes {

namespace {

constexpr std::size_t B = PaddingScheme::BlockSize;

// Whole blocks: nothing to add (the tail is empty).
std::size_t PadCount(std::size_t length) { return B - length % B; }

}  // namespace

std::size_t NoPadding::Pad(std::span<std::uint8_t, 2 * BlockSize>, std::size_t length) const {
    if (length % B != 0 && !stream_mode_)
        throw Failure(ExitUsage, "with --padding none, modes ecb and cbc need a whole number of 8-byte blocks (the "
                                 "input leaves " + std::to_string(length % B) + " bytes over)");
    return length;
}

std::optional<std::size_t> NoPadding::DataInLastBlock(std::span<const std::uint8_t, BlockSize>) const { return B; }

std::size_t ZeroPadding::Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const {
    if (length % B == 0) return length;
    const std::size_t p = PadCount(length);
    for (std::size_t i = length; i < length + p; ++i) tail[i] = 0;
    return length + p;
}

std::size_t ZeroPadding::PadEmpty(std::span<std::uint8_t, 2 * BlockSize> tail) const {
    if (!never_empty_) return 0;
    std::fill_n(tail.begin(), B, std::uint8_t{0});
    return B;
}

std::optional<std::size_t> ZeroPadding::DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const {
    std::size_t data = 0;
    for (std::size_t i = 0; i < B; ++i) {
        const std::size_t nonzero = block[i] != 0;
        data = nonzero * (i + 1) + (1 - nonzero) * data;
    }
    return data;
}

std::size_t X923Padding::Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const {
    const std::size_t p = PadCount(length);
    for (std::size_t i = length; i < length + p - 1; ++i) tail[i] = 0;
    tail[length + p - 1] = static_cast<std::uint8_t>(p);
    return length + p;
}

std::optional<std::size_t> X923Padding::DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const {
    const unsigned p = block[B - 1];
    unsigned bad = (p == 0) | (p > B);
    for (std::size_t i = 0; i < B - 1; ++i) {
        const unsigned in_padding = B - i <= p;
        bad |= in_padding & (block[i] != 0);
    }
    if (bad != 0) return std::nullopt;
    return B - p;
}

std::size_t Iso7816Padding::Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const {
    const std::size_t p = PadCount(length);
    tail[length] = 0x80;
    for (std::size_t i = length + 1; i < length + p; ++i) tail[i] = 0;
    return length + p;
}

std::optional<std::size_t> Iso7816Padding::DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const {
    std::size_t last = B;  // index of the last non-zero byte; B for none
    unsigned marker = 0;   // that byte
    for (std::size_t i = 0; i < B; ++i) {
        const std::size_t nonzero = block[i] != 0;
        last = nonzero * i + (1 - nonzero) * last;
        marker = static_cast<unsigned>(nonzero * block[i] + (1 - nonzero) * marker);
    }
    if (last == B || marker != 0x80) return std::nullopt;
    return last;
}

std::size_t Iso10126Padding::Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const {
    const std::size_t p = PadCount(length);
    if (p > 1 && RAND_bytes(tail.data() + length, static_cast<int>(p - 1)) != 1)
        throw Failure(ExitIo, "no random bytes for the iso10126 padding (libcrypto's RAND_bytes failed)");
    tail[length + p - 1] = static_cast<std::uint8_t>(p);
    return length + p;
}

std::optional<std::size_t> Iso10126Padding::DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const {
    const unsigned p = block[B - 1];
    if (p == 0 || p > B) return std::nullopt;
    return B - p;
}

std::unique_ptr<PaddingScheme> MakePadding(const std::string& name, bool stream_mode, bool for_mac) {
    if (name == "pkcs7") return std::make_unique<Pkcs7Padding>();
    if (name == "none") return std::make_unique<NoPadding>(stream_mode);
    if (name == "zero") return std::make_unique<ZeroPadding>(for_mac);
    if (name == "x923") return std::make_unique<X923Padding>();
    if (name == "iso7816") return std::make_unique<Iso7816Padding>();
    if (name == "iso10126") return std::make_unique<Iso10126Padding>();
    throw Failure(ExitUsage, "unknown padding '" + name + "': use pkcs7, none, zero, x923, iso7816 or iso10126");
}

bool PaddingIsChecked(const std::string& name) {
    return name == "pkcs7" || name == "x923" || name == "iso7816" || name == "iso10126";
}

}  // namespace Vdes
