// SPDX-License-Identifier: MIT
#include "tools/vdes/run/cipher_loop.h"

#include <vector>

#include "des/secure_wipe.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/run/plan.h"

namespace Vdes {

namespace {

constexpr std::size_t Block = Des::kBlockSize;
constexpr std::size_t IoSize = 64 * 1024;  // a whole number of blocks

// Plaintext buffers are wiped when they go away.
struct WipedBuffer {
    explicit WipedBuffer(std::size_t size) : bytes(size) {}
    ~WipedBuffer() { Des::SecureWipe(bytes); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    std::vector<std::uint8_t> bytes;
};

}  // namespace

void RefuseLength(const std::string& name, std::uint64_t length, Des::Mode mode, bool iv_in_front) {
    if (StreamMode(mode))
        throw Failure(ExitBadCiphertext, name + ": not a whole number of blocks: if it was made by openssl enc in CFB "
                                                "or OFB, add --padding none");
    if (iv_in_front)
        throw Failure(ExitBadCiphertext, name + ": not a ciphertext of this format (its length, " + std::to_string(length) +
                                             " bytes, is not the 8-byte IV and a positive multiple of 8 bytes after it)");
    throw Failure(ExitBadCiphertext, name + ": not a ciphertext of this format (its length, " + std::to_string(length) +
                                         " bytes, is not a positive multiple of 8)");
}

void RefusePartialBlock(std::uint64_t length) {
    throw Failure(ExitUsage, "with --padding none, modes ecb and cbc need a whole number of 8-byte blocks (the input "
                             "leaves " + std::to_string(length % Block) + " bytes over)");
}

void EncryptAll(Des::Cipher& cipher, ByteSource& in, ByteSink& out) {
    WipedBuffer data(IoSize);
    std::vector<std::uint8_t> ciphertext(IoSize + 2 * Block);
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t n = ReadFull(in, data.bytes.data(), IoSize);
        total += n;
        if (n == IoSize) {  // not known to be the end: no padding yet
            out.Write(ciphertext.data(), cipher.Update(std::span(data.bytes).first(n), ciphertext));
            continue;
        }
        std::size_t written = 0;
        try {
            written = cipher.Finish(std::span(data.bytes).first(n), ciphertext);
        } catch (const Des::Error& error) {
            if (error.code() == Des::ErrorCode::NotWholeBlocks) RefusePartialBlock(total);
            throw;
        }
        out.Write(ciphertext.data(), written);
        break;
    }
    out.Finish();
}

void DecryptAll(Des::Cipher& cipher, ByteSource& in, ByteSink& out, bool from_passphrase, bool iv_in_front) {
    std::vector<std::uint8_t> data(IoSize);
    // The plaintext of the last whole piece waits until the next read shows it is not the last:
    // a padding that does not check lets nothing of the last 64 KiB out.
    WipedBuffer held(IoSize + Block), last(IoSize + 2 * Block);
    std::size_t held_size = 0;
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t n = ReadFull(in, data.data(), IoSize);
        total += n;
        if (n == IoSize) {
            out.Write(held.bytes.data(), held_size);
            held_size = cipher.Update(data, held.bytes);
            continue;
        }
        std::size_t tail = 0;
        try {
            tail = cipher.Finish(std::span(data).first(n), last.bytes);
        } catch (const Des::Error& error) {
            // The cipher finds a length its mode and padding cannot end on (not whole blocks, or
            // nothing under a padding that adds a block) before it writes anything.
            if (error.code() == Des::ErrorCode::NotWholeBlocks) RefuseLength(in.Name(), total, cipher.Spec().mode, iv_in_front);
            if (error.code() == Des::ErrorCode::MissingIv)
                throw Failure(ExitBadCiphertext, in.Name() + ": too short to begin with its IV (" + std::to_string(total) +
                                                     (total == 1 ? " byte" : " bytes") + "; --iv-prefix reads 8)");
            if (error.code() != Des::ErrorCode::BadPadding) throw;
            throw Failure(ExitBadCiphertext, in.Name() + (from_passphrase ? ": wrong passphrase, --kdf, --iter or mode"
                                                                          : ": wrong key, IV or mode") +
                                                 ", or not a ciphertext of this format (its padding does not check)");
        }
        out.Write(held.bytes.data(), held_size);
        out.Write(last.bytes.data(), tail);
        break;
    }
    out.Finish();
}

void MacAll(Des::Mac& mac, ByteSource& in) {
    WipedBuffer data(IoSize);
    while (const std::size_t n = in.Read(data.bytes.data(), IoSize)) mac.Update(std::span(data.bytes).first(n));
}

}  // namespace Vdes
