// How the cipher loop closes a message: the padding added to the last bytes before they are
// enciphered, and the check and removal after the last block is deciphered. PKCS#7 with 8-byte
// blocks is the component's own rule (p = 8 - n mod 8 bytes of value p), so with it the tool writes
// exactly the bytes of the component's EncryptFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Vdes {

class PaddingScheme {
public:
    static constexpr std::size_t BlockSize = 8;
    virtual ~PaddingScheme() = default;
    // `tail` holds the last 0 to 7 bytes of the message at its start and has room for a whole
    // block more; writes the padding behind them and returns the padded length (0 or more, a
    // multiple of BlockSize unless EndsAnywhere). Throws Failure when the scheme cannot close a
    // message of this length.
    virtual std::size_t Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const = 0;
    // The same for a message without a byte.
    virtual std::size_t PadEmpty(std::span<std::uint8_t, 2 * BlockSize> tail) const { return Pad(tail, 0); }
    // The last deciphered block; returns how many of its bytes are data (0 to 8), or nothing when
    // the padding does not check.
    virtual std::optional<std::size_t> DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const = 0;
    // A ciphertext may end inside a block: the last bytes are the first of a whole step of a
    // stream mode (CFB, OFB), and nothing is padded or checked.
    virtual bool EndsAnywhere() const { return false; }
    // The ciphertext of an empty message is empty (the scheme adds no block to it).
    virtual bool EmptyStaysEmpty() const { return false; }
};

class Pkcs7Padding final : public PaddingScheme {
public:
    std::size_t Pad(std::span<std::uint8_t, 2 * BlockSize> tail, std::size_t length) const override;
    // The last byte p is 1 to 8 and the last p bytes all equal p. The check takes the same time
    // whatever the bytes are.
    std::optional<std::size_t> DataInLastBlock(std::span<const std::uint8_t, BlockSize> block) const override;
};

}  // namespace Vdes
