// SPDX-License-Identifier: MIT
#include "tools/vdes/formats/base64_stream.h"

#include <algorithm>
#include <cstring>

#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t TextPiece = 64 * 1024;  // characters read at once

// The value of each character of the alphabet; Blank and Pad for those, Bad for every other byte.
enum : std::uint8_t { Bad = 0xFF, Blank = 0xFE, Pad = 0xFD };
constexpr std::array<std::uint8_t, 256> Values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(Bad);
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(Alphabet[i])] = i;
    for (const char c : {' ', '\t', '\r', '\n'}) values[static_cast<unsigned char>(c)] = Blank;
    values['='] = Pad;
    return values;
}();

}  // namespace

void Base64Encoder::Put(char c, std::string& text) {
    text.push_back(c);
    if (line_ != 0 && ++column_ == line_) {
        text.push_back('\n');
        column_ = 0;
    }
}

void Base64Encoder::Feed(std::string_view bytes, std::string& text) {
    for (const char c : bytes) {
        held_[held_count_++] = static_cast<std::uint8_t>(c);
        if (held_count_ < 3) continue;
        const unsigned v = unsigned{held_[0]} << 16 | unsigned{held_[1]} << 8 | held_[2];
        for (const int shift : {18, 12, 6, 0}) Put(Alphabet[(v >> shift) & 63], text);
        held_count_ = 0;
    }
}

void Base64Encoder::Finish(std::string& text) {
    if (held_count_ > 0) {
        const unsigned v = unsigned{held_[0]} << 16 | (held_count_ > 1 ? unsigned{held_[1]} << 8 : 0u);
        Put(Alphabet[(v >> 18) & 63], text);
        Put(Alphabet[(v >> 12) & 63], text);
        Put(held_count_ > 1 ? Alphabet[(v >> 6) & 63] : '=', text);
        Put('=', text);
        held_count_ = 0;
        held_.fill(0);
    }
    if (line_ != 0 && column_ != 0) text.push_back('\n');
    column_ = 0;
}

bool Base64Decoder::Feed(std::string_view text, std::string& bytes) {
    for (const char c : text) {
        const std::uint8_t value = Values[static_cast<unsigned char>(c)];
        if (value == Blank) continue;
        if (value == Bad || ended_) return false;
        if (value == Pad) {
            // "xx==" or "xxx=": a first '=' after two or three characters, a second right after it.
            if (padding_ == 0 ? count_ < 2 : count_ != 3) return false;
            ++padding_;
            group_[count_++] = 0;
        } else {
            if (padding_ > 0) return false;
            group_[count_++] = value;
        }
        if (count_ < 4) continue;
        const unsigned v = unsigned{group_[0]} << 18 | unsigned{group_[1]} << 12 | unsigned{group_[2]} << 6 | group_[3];
        const char decoded[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
        bytes.append(decoded, 3 - padding_);
        ended_ = padding_ > 0;
        count_ = 0;
        padding_ = 0;
    }
    return true;
}

void Base64Sink::Write(const std::uint8_t* data, std::size_t size) {
    text_.clear();
    encoder_.Feed({reinterpret_cast<const char*>(data), size}, text_);
    out_.Write(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size());
}

void Base64Sink::Finish() {
    text_.clear();
    encoder_.Finish(text_);
    out_.Write(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size());
    out_.Finish();
}

void Base64Source::NotBase64() const {
    throw Failure(ExitBadCiphertext, Name() + ": not base64 text (drop -a/--base64 for a raw ciphertext)");
}

std::size_t Base64Source::Read(std::uint8_t* data, std::size_t size) {
    while (next_ == bytes_.size() && !ended_) {
        bytes_.clear();
        next_ = 0;
        text_.resize(TextPiece);
        const std::size_t n = in_.Read(text_.data(), text_.size());
        if (n == 0) {
            if (!decoder_.Finish()) NotBase64();
            ended_ = true;
        } else if (!decoder_.Feed({reinterpret_cast<const char*>(text_.data()), n}, bytes_)) {
            NotBase64();
        }
    }
    const std::size_t n = std::min(size, bytes_.size() - next_);
    std::memcpy(data, bytes_.data() + next_, n);
    next_ += n;
    return n;
}

}  // namespace Vdes
