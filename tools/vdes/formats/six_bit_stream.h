// SPDX-License-Identifier: MIT
// The component's six-bit text (des/six_bit_text.h) of data that arrives in pieces, in constant
// memory, as vdes reads and writes it: its text with a closing line break, read back with line
// breaks skipped and any other character outside the alphabet refused.
#pragma once

#include <string>
#include <string_view>

#include "des/six_bit_text.h"
#include "tools/vdes/files/byte_stream.h"

namespace Vdes {

// Line breaks (CR, LF) are skipped, so wrapped text and the line break vdes writes after its text
// decode as the component decodes the text without them. Any other character outside the alphabet
// (a space, '=', a byte of base64) is refused, where the component would take it as "+".
class SixBitDecoder {
public:
    // Appends the bytes of the groups `text` completes; false at a character outside the alphabet
    // (the decoder is of no further use then).
    bool Feed(std::string_view text, std::string& bytes);
    void Finish(std::string& bytes) { decoder_.Finish(bytes); }

private:
    Des::SixBitDecoder decoder_;
};

// The data path's text form: the cipher loop writes raw bytes into this sink, which writes their
// text (and a closing line break at Finish) into the sink it wraps.
class SixBitTextSink final : public ByteSink {
public:
    explicit SixBitTextSink(ByteSink& text) : text_(text) {}
    void Write(const std::uint8_t* data, std::size_t size) override;
    void Finish() override;

private:
    ByteSink& text_;
    Des::SixBitEncoder encoder_;
    std::string piece_;
};

// The bytes of the six-bit text read from the source it wraps. Throws Failure(ExitBadCiphertext)
// naming the input at a character outside the alphabet.
class SixBitTextSource final : public ByteSource {
public:
    explicit SixBitTextSource(ByteSource& text) : text_(text) {}
    std::size_t Read(std::uint8_t* data, std::size_t size) override;
    const std::string& Name() const override { return text_.Name(); }

private:
    ByteSource& text_;
    SixBitDecoder decoder_;
    std::string text_piece_;
    std::string bytes_;         // decoded, not yet handed out
    std::size_t handed_ = 0;    // of bytes_
    bool text_ended_ = false;
};

}  // namespace Vdes
