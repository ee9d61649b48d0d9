// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/six_bit_stream.h"

#include <algorithm>
#include <cstring>

#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

// XXencode's 64 characters: '+', '-', the digits and the letters of both cases.
bool InAlphabet(char c) {
    return c == '+' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void SixBitEncoder::Feed(std::string_view bytes, std::string& text) {
    if (!held_.empty()) {
        const std::size_t take = std::min(bytes.size(), 3 - held_.size());
        held_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (held_.size() < 3) return;
        text += codec_.EncodeString(held_);
        held_.clear();
    }
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    if (whole > 0) text += codec_.EncodeString(std::string(bytes.substr(0, whole)));
    held_.assign(bytes.substr(whole));
}

void SixBitEncoder::Finish(std::string& text) {
    if (!held_.empty()) text += codec_.EncodeString(held_);
    held_.clear();
}

bool SixBitDecoder::Feed(std::string_view text, std::string& bytes) {
    std::string group = std::move(held_);
    group.reserve(group.size() + text.size());
    for (const char c : text) {
        if (c == '\n' || c == '\r') continue;
        if (!InAlphabet(c)) return false;
        group.push_back(c);
    }
    const std::size_t whole = group.size() - group.size() % 4;
    if (whole > 0) bytes += codec_.DecodeString(group.substr(0, whole));
    held_ = group.substr(whole);
    return true;
}

void SixBitDecoder::Finish(std::string& bytes) {
    if (!held_.empty()) bytes += codec_.DecodeString(held_);
    held_.clear();
}

void SixBitTextSink::Write(const std::uint8_t* data, std::size_t size) {
    piece_.clear();
    encoder_.Feed({reinterpret_cast<const char*>(data), size}, piece_);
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
