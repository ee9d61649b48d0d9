// SPDX-License-Identifier: MIT
// The block paddings: one row each, side by side. `used` is the message's length mod 8 and
// p = 8 - used the count of padding bytes (1 to 8) where a padding always adds some.
#include "des/core/padding.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

namespace Des::api {

namespace {

constexpr std::size_t B = kBlockSize;

std::uint8_t CountByte(std::size_t used) noexcept { return static_cast<std::uint8_t>(B - used); }

// The last byte p as a count: `ok` when 1 <= p <= 8.
Mask CountIsValid(std::uint64_t p) noexcept { return ~ZeroMask(p) & LessMask(p, B + 1); }

// Block byte i lies in the last p bytes.
Mask InLast(std::size_t i, std::uint64_t p) noexcept { return LessMask(B - 1 - i, p); }

PaddingCheck Result(std::uint64_t data, Mask ok) noexcept { return {data & ok, ok}; }

// --- None ---
std::size_t PadNone(std::uint8_t*, std::size_t used) { return used; }
PaddingCheck CheckNone(const std::uint8_t*) noexcept { return {B, ~Mask{0}}; }

// --- Pkcs7: p bytes of value p ---
std::size_t PadPkcs7(std::uint8_t* block, std::size_t used) {
    std::memset(block + used, CountByte(used), B - used);
    return B;
}
PaddingCheck CheckPkcs7(const std::uint8_t* block) noexcept {
    const std::uint64_t p = block[B - 1];
    Mask bad = ~CountIsValid(p);
    for (std::size_t i = 0; i < B; ++i) bad |= InLast(i, p) & ~EqualMask(block[i], p);
    return Result(B - p, ~bad);
}

// --- Zero: zeros up to a whole block; nothing for whole blocks ---
std::size_t PadZero(std::uint8_t* block, std::size_t used) {
    if (used == 0) return 0;
    std::memset(block + used, 0, B - used);
    return B;
}
// The data ends at the last non-zero byte.
PaddingCheck CheckZero(const std::uint8_t* block) noexcept {
    std::uint64_t data = 0;
    for (std::size_t i = 0; i < B; ++i) data = Select(~ZeroMask(block[i]), i + 1, data);
    return {data, ~Mask{0}};
}

// The paddings whose bytes before the count are any: the count alone is checked.
PaddingCheck CheckCountOnly(const std::uint8_t* block) noexcept {
    const std::uint64_t p = block[B - 1];
    return Result(B - p, CountIsValid(p));
}

// --- X923: p - 1 zeros, then p ---
// ANSI X9.23 fixes the count alone: the bytes before it may be any (Bouncy Castle's JCE
// X923Padding writes random ones), so they are written as zeros and read as anything.
std::size_t PadX923(std::uint8_t* block, std::size_t used) {
    std::memset(block + used, 0, B - used - 1);
    block[B - 1] = CountByte(used);
    return B;
}

// --- Iso7816: 0x80, then p - 1 zeros ---
std::size_t PadIso7816(std::uint8_t* block, std::size_t used) {
    block[used] = 0x80;
    std::memset(block + used + 1, 0, B - used - 1);
    return B;
}
// The last non-zero byte is 0x80, and the data ends before it.
PaddingCheck CheckIso7816(const std::uint8_t* block) noexcept {
    std::uint64_t last = 0, marker = 0;
    for (std::size_t i = 0; i < B; ++i) {
        const Mask nonzero = ~ZeroMask(block[i]);
        last = Select(nonzero, i, last);
        marker = Select(nonzero, block[i], marker);
    }
    return Result(last, EqualMask(marker, 0x80));
}

// --- Iso10126: p - 1 random bytes, then p ---
std::size_t PadIso10126(std::uint8_t* block, std::size_t used) {
    RandomBytes(block + used, B - used - 1, "iso10126 padding");
    block[B - 1] = CountByte(used);
    return B;
}
// --- Space: spaces up to a whole block, a whole block of them for whole blocks ---
// (Perl Crypt::CBC's "space"; for text: a message that ends in spaces loses them.)
std::size_t PadSpace(std::uint8_t* block, std::size_t used) {
    std::memset(block + used, ' ', B - used);
    return B;
}
// The data ends at the last byte that is not a space; nothing to refuse.
PaddingCheck CheckSpace(const std::uint8_t* block) noexcept {
    std::uint64_t data = 0;
    for (std::size_t i = 0; i < B; ++i) data = Select(~EqualMask(block[i], ' '), i + 1, data);
    return {data, ~Mask{0}};
}

// --- Mcrypt: p - 1 random bytes, then the count of data bytes (0 to 7), as the mcrypt tool ---
std::size_t PadMcrypt(std::uint8_t* block, std::size_t used) {
    RandomBytes(block + used, B - used - 1, "mcrypt padding");
    block[B - 1] = static_cast<std::uint8_t>(used);
    return B;
}
// The count alone is checked: the bytes before it are random.
PaddingCheck CheckMcrypt(const std::uint8_t* block) noexcept {
    const std::uint64_t used = block[B - 1];
    return Result(used, LessMask(used, B));
}

constexpr PaddingRow kRows[] = {
    {Padding::None, "none", false, false, PadNone, CheckNone},
    {Padding::Pkcs7, "pkcs7", true, true, PadPkcs7, CheckPkcs7},
    {Padding::Zero, "zero", false, false, PadZero, CheckZero},
    {Padding::X923, "x923", true, true, PadX923, CheckCountOnly},
    {Padding::Iso7816, "iso7816", true, true, PadIso7816, CheckIso7816},
    {Padding::Iso10126, "iso10126", true, true, PadIso10126, CheckCountOnly},
    {Padding::Space, "space", true, false, PadSpace, CheckSpace},
    {Padding::Mcrypt, "mcrypt", true, true, PadMcrypt, CheckMcrypt},
};

}  // namespace

void RandomBytes(std::uint8_t* out, std::size_t size, const char* what) {
    while (size > 0) {
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorCode::NoRandom, std::string(what) + ": no random bytes from getrandom: " + std::strerror(errno));
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
}

const PaddingRow& RowOf(Padding padding) {
    const auto i = static_cast<std::size_t>(padding);
    if (i >= std::size(kRows)) throw Error(ErrorCode::UnknownName, "no padding of value " + std::to_string(i));
    return kRows[i];
}

const PaddingRow* PaddingRows(std::size_t& count) noexcept {
    count = std::size(kRows);
    return kRows;
}

}  // namespace Des::api

namespace Des {

std::size_t PaddedLength(Padding padding, std::size_t length) {
    const std::size_t i = static_cast<std::size_t>(padding);
    if (i >= std::size(api::kRows) || padding == Padding::None) return length;
    const std::size_t whole = length - length % kBlockSize;
    // Zero adds nothing to whole blocks, but pads an empty message to one zero block.
    if (!api::kRows[i].adds_block && whole == length && length != 0) return length;
    // Both add a block to the whole blocks, the one past SIZE_MAX included.
    if (whole > std::numeric_limits<std::size_t>::max() - kBlockSize)
        throw Error(ErrorCode::TooLong, std::to_string(length) + " bytes under " + std::string(Name(padding)) +
                                            " padding are more than a size can count");
    return whole + kBlockSize;
}

std::size_t PadFinalBlock(Padding padding, std::span<std::uint8_t, kBlockSize> block, std::size_t used) {
    const api::PaddingRow& row = api::RowOf(padding);
    if (used >= kBlockSize)
        throw Error(ErrorCode::NotWholeBlocks, "a final block holds 0 to 7 message bytes, not " + std::to_string(used));
    return row.pad(block.data(), used);
}

std::size_t DataInFinalBlock(Padding padding, std::span<const std::uint8_t, kBlockSize> block) {
    const api::PaddingCheck c = api::RowOf(padding).check(block.data());
    if (c.ok == 0) throw Error(ErrorCode::BadPadding, "the last block's " + std::string(Name(padding)) +
                                                          " padding does not check: wrong key, IV or mode, or a "
                                                          "damaged ciphertext");
    return static_cast<std::size_t>(c.data);
}

bool PaddingIsChecked(Padding padding) noexcept {
    const std::size_t i = static_cast<std::size_t>(padding);
    return i < std::size(api::kRows) && api::kRows[i].checked;
}

}  // namespace Des
