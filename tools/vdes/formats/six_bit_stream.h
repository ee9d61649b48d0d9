// SPDX-License-Identifier: MIT
// The component's six-bit text (EncodeString / DecodeString) of data that arrives in pieces, in
// constant memory. Its text of whole 3-byte groups is 4 characters per group with no state between
// groups, so the text of a stream is the concatenation of the text of its pieces, cut at multiples
// of 3 bytes (or 4 characters), and the last piece on its own.
#pragma once

#include <string>
#include <string_view>

#include "des/des.h"
#include "tools/vdes/files/byte_stream.h"

namespace Vdes {

class SixBitEncoder {
public:
    // Appends the text of the whole groups now complete to `text`.
    void Feed(std::string_view bytes, std::string& text);
    // Appends the text of the last, short group (if any).
    void Finish(std::string& text);

private:
    Des::TDES codec_{nullptr};  // only its text operations are used; they touch no key state
    std::string held_;          // fewer than 3 bytes waiting for their group
};

// Line breaks (CR, LF) are skipped, so wrapped text and the line break vdes writes after its text
// decode as the component decodes the text without them. Any other character outside the alphabet
// (a space, '=', a byte of base64) is refused, where the component would take it as "+".
class SixBitDecoder {
public:
    // Appends the bytes of the groups `text` completes; false at a character outside the alphabet
    // (the decoder is of no further use then).
    bool Feed(std::string_view text, std::string& bytes);
    void Finish(std::string& bytes);

private:
    Des::TDES codec_{nullptr};
    std::string held_;  // fewer than 4 characters waiting for their group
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
    SixBitEncoder encoder_;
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
