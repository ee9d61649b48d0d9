#include "tools/vdes/run/cipher_loop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

constexpr std::size_t Block = PaddingScheme::BlockSize;
constexpr std::size_t IoSize = 64 * 1024;  // a whole number of blocks

enum class Direction { Encrypt, Decrypt };

// Runs `size` bytes (whole blocks) at `data` through the work buffer, in place.
void Cipher(Des::TDES& des, Direction direction, std::uint8_t* data, std::size_t size) {
    const auto buffer = des.Buffer();
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, Des::TDES::ChunkSize);
        std::memcpy(buffer.data(), data, n);
        const int count = static_cast<int>(n);
        const int result = direction == Direction::Encrypt ? des.EncryptBuffer(count) : des.DecryptBuffer(count);
        if (result != Des::OK)  // key and IV are loaded before the loop starts: a fault of the tool
            throw Failure(ExitIo, "the component refused the data (result code " + std::to_string(result) + ")");
        std::memcpy(data, buffer.data(), n);
        data += n;
        size -= n;
    }
}

// Whole blocks covering `size` bytes: the bytes past a partial last block are enciphered and dropped.
std::size_t WholeBlocks(std::size_t size) { return (size + Block - 1) / Block * Block; }

}  // namespace

void RefuseLength(const std::string& name, std::uint64_t length, Des::TCipherMode mode) {
    if (mode == Des::CFB || mode == Des::OFB)
        throw Failure(ExitBadCiphertext, name + ": not a whole number of blocks: if it was made by openssl enc in CFB "
                                                "or OFB, add --padding none");
    throw Failure(ExitBadCiphertext, name + ": not a ciphertext of this format (its length, " + std::to_string(length) +
                                         " bytes, is not a positive multiple of 8)");
}

void EncryptAll(Des::TDES& des, ByteSource& in, ByteSink& out, const PaddingScheme& padding) {
    std::vector<std::uint8_t> data(IoSize + 2 * Block);
    bool empty = true;
    for (;;) {
        const std::size_t n = ReadFull(in, data.data(), IoSize);
        if (n == IoSize) {  // not known to be the end: no padding yet
            Cipher(des, Direction::Encrypt, data.data(), n);
            out.Write(data.data(), n);
            empty = false;
            continue;
        }
        const std::size_t whole = n - n % Block;
        const auto tail = std::span(data).subspan(whole).first<2 * Block>();
        const std::size_t padded = whole + (empty && n == 0 ? padding.PadEmpty(tail) : padding.Pad(tail, n - whole));
        // A partial last block (stream modes, no padding) is the start of a whole step.
        Cipher(des, Direction::Encrypt, data.data(), WholeBlocks(padded));
        out.Write(data.data(), padded);
        break;
    }
    out.Finish();
}

void DecryptAll(Des::TDES& des, ByteSource& in, ByteSink& out, const PaddingScheme& padding, bool from_passphrase) {
    // One block more than is written at once: the last block read so far stays enciphered at the
    // start of `data` until the end is known, and the writes stay whole 64 KiB pieces.
    std::vector<std::uint8_t> data(IoSize + Block);
    std::size_t held = 0;
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t got = ReadFull(in, data.data() + held, data.size() - held);
        total += got;
        const std::size_t n = held + got;
        if (n == data.size()) {
            Cipher(des, Direction::Decrypt, data.data(), IoSize);
            out.Write(data.data(), IoSize);
            std::memcpy(data.data(), data.data() + IoSize, Block);
            held = Block;
            continue;
        }
        if (n == 0 && padding.EmptyStaysEmpty()) break;
        if (n == 0 || (n % Block != 0 && !padding.EndsAnywhere())) RefuseLength(in.Name(), total, des.CipherMode());
        if (padding.EndsAnywhere()) {
            Cipher(des, Direction::Decrypt, data.data(), WholeBlocks(n));
            out.Write(data.data(), n);
            break;
        }
        Cipher(des, Direction::Decrypt, data.data(), n);
        const auto kept = padding.DataInLastBlock(std::span(data).subspan(n - Block).first<Block>());
        if (!kept)
            throw Failure(ExitBadCiphertext, in.Name() + (from_passphrase ? ": wrong passphrase, --kdf, --iter or mode"
                                                                          : ": wrong key, IV or mode") +
                                                 ", or not a ciphertext of this format (its padding does not check)");
        out.Write(data.data(), n - Block + *kept);
        break;
    }
    out.Finish();
}

}  // namespace Vdes
