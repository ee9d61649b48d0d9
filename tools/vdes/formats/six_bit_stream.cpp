// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/six_bit_stream.h"

#include <algorithm>
#include <cstring>

#include "tools/vdes/process/failure.h"

namespace Vdes {

bool SixBitDecoder::Feed(std::string_view text, std::string& bytes) {
    // Each run of the alphabet's characters goes to the codec as it is; a line break ends one.
    for (;;) {
        const std::size_t run = Des::SixBitPrefixLength(text);
        decoder_.Update(text.substr(0, run), bytes);
        text.remove_prefix(run);
        if (text.empty()) return true;
        if (text.front() != '\n' && text.front() != '\r') return false;
        text.remove_prefix(1);
    }
}

void SixBitTextSink::Write(const std::uint8_t* data, std::size_t size) {
    piece_.clear();
    encoder_.Update({reinterpret_cast<const char*>(data), size}, piece_);
    text_.Write(reinterpret_cast<const std::uint8_t*>(piece_.data()), piece_.size());
}

void SixBitTextSink::Finish() {
    piece_.clear();
    encoder_.Finish(piece_);
    piece_.push_back('\n');
    text_.Write(reinterpret_cast<const std::uint8_t*>(piece_.data()), piece_.size());
    text_.Finish();
}

std::size_t SixBitTextSource::Read(std::uint8_t* data, std::size_t size) {
    constexpr std::size_t TextPiece = 64 * 1024;
    while (handed_ == bytes_.size() && !text_ended_) {
        bytes_.clear();
        handed_ = 0;
        text_piece_.resize(TextPiece);
        const std::size_t n = text_.Read(reinterpret_cast<std::uint8_t*>(text_piece_.data()), TextPiece);
        if (n == 0) {
            decoder_.Finish(bytes_);
            text_ended_ = true;
        } else {
            if (!decoder_.Feed({text_piece_.data(), n}, bytes_))
                throw Failure(ExitBadCiphertext, Name() + ": not six-bit text (a character outside its alphabet; drop "
                                                          "-t/--text for a raw ciphertext)");
        }
    }
    const std::size_t n = std::min(size, bytes_.size() - handed_);
    std::memcpy(data, bytes_.data() + handed_, n);
    handed_ += n;
    return n;
}

}  // namespace Vdes
