// The padding schemes of --padding, besides the component's own PKCS#7 (padding_scheme.h). Each
// closes a message with its own bytes and checks their structure on decryption:
//   none      nothing; ECB and CBC need whole blocks, CFB and OFB end on a partial block
//   zero      zero bytes up to a whole block, none when already whole (ANSI X9.9, ISO/IEC 9797-1
//             method 1); decryption drops the trailing zero bytes of the last block, so data that
//             ends in zero bytes does not survive it
//   x923      zero bytes, then the count (ANSI X9.23)
//   iso7816   0x80, then zero bytes (ISO/IEC 7816-4, ISO/IEC 9797-1 method 2)
//   iso10126  random bytes, then the count; decryption checks only the count
#pragma once

#include <memory>
#include <string>

#include "tools/vdes/formats/padding_scheme.h"

namespace Vdes {

// Adds nothing. In a block mode (ECB, CBC) a message must be whole blocks: Pad throws
// Failure(ExitUsage) for a partial tail. In a stream mode (CFB, OFB) the partial tail stays as it
// is: Pad returns its length, and the cipher loop enciphers it as the first bytes of a whole step.
class NoPadding final : public PaddingScheme {
public:
    explicit NoPadding(bool stream_mode) : stream_mode_(stream_mode) {}
    std::size_t Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const override;
    std::optional<std::size_t> DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const override;
    bool EndsAnywhere() const override { return stream_mode_; }
    bool EmptyStaysEmpty() const override { return true; }

private:
    bool stream_mode_;
};

class ZeroPadding final : public PaddingScheme {
public:
    // `never_empty`: an empty message still gets one block of zeros, as a MAC needs one block at
    // least (ISO/IEC 9797-1 pads to a positive number of blocks).
    explicit ZeroPadding(bool never_empty = false) : never_empty_(never_empty) {}
    std::size_t Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const override;
    std::size_t PadEmpty(std::span<std::uint8_t, 2 * BlockSize> tail) const override;
    // Always data: the last block up to its last non-zero byte.
    std::optional<std::size_t> DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const override;
    bool EmptyStaysEmpty() const override { return !never_empty_; }

private:
    bool never_empty_;
};

class X923Padding final : public PaddingScheme {
public:
    std::size_t Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const override;
    // The last byte p is 1 to 8 and the p - 1 bytes before it are zero.
    std::optional<std::size_t> DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const override;
};

class Iso7816Padding final : public PaddingScheme {
public:
    std::size_t Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const override;
    // The last non-zero byte of the block is 0x80.
    std::optional<std::size_t> DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const override;
};

class Iso10126Padding final : public PaddingScheme {
public:
    // The random bytes come from libcrypto's RAND_bytes; throws Failure(ExitIo) if it fails.
    std::size_t Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const override;
    // The last byte p is 1 to 8.
    std::optional<std::size_t> DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const override;
};

// The scheme named by --padding (pkcs7, none, zero, x923, iso7816, iso10126) for a mode; throws
// Failure(ExitUsage) for another name. `for_mac` makes zero padding give an empty message a block.
std::unique_ptr<PaddingScheme> MakePadding(const std::string& name, bool stream_mode, bool for_mac = false);

// Whether decryption under the scheme can tell a wrong key from a right one (its padding has a
// structure to check): pkcs7, x923, iso7816 and iso10126, not none or zero.
bool PaddingIsChecked(const std::string& name);

}  // namespace Vdes
