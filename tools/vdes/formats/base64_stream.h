// SPDX-License-Identifier: MIT
// Base64 (RFC 4648's alphabet, '=' padding) as `openssl enc -a` writes it: lines of 64 characters,
// each ended by a line break, the last one too; or, as `openssl enc -a -A` writes it, one line
// without a line break. Reading takes lines of any length and skips blanks (space, tab, CR, LF)
// as openssl does, and refuses everything else that is not base64: a byte outside the alphabet, a
// '=' where no padding can be, text after the padding, a last group cut short. The result does
// not depend on how the text is cut into pieces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vdes/files/byte_stream.h"

namespace Vdes {

class Base64Encoder {
public:
    // `line` characters a line, each line ended by LF; 0: one line and no LF.
    explicit Base64Encoder(std::size_t line = 64) : line_(line) {}
    // Appends the text of the whole 3-byte groups now complete to `text`.
    void Feed(std::string_view bytes, std::string& text);
    // Appends the text of the last group, padded, and the last line break.
    void Finish(std::string& text);

private:
    void Put(char c, std::string& text);

    std::size_t line_;
    std::size_t column_ = 0;
    std::array<std::uint8_t, 3> held_{};
    std::size_t held_count_ = 0;
};

class Base64Decoder {
public:
    // Appends the bytes of the groups `text` completes. False at the first byte that cannot be
    // base64 here; the decoder is of no further use then.
    bool Feed(std::string_view text, std::string& bytes);
    // False when the text ended inside a group.
    bool Finish() const { return count_ == 0; }

private:
    std::array<std::uint8_t, 4> group_{};
    std::size_t count_ = 0;    // characters of the group so far, padding included
    std::size_t padding_ = 0;  // '=' in the group
    bool ended_ = false;       // a padded group was complete: only blanks may follow
};

// Writes the base64 text of the bytes written to it into `out`.
class Base64Sink final : public ByteSink {
public:
    Base64Sink(ByteSink& out, bool one_line) : out_(out), encoder_(one_line ? 0 : 64) {}
    void Write(const std::uint8_t* data, std::size_t size) override;
    // Writes the last group and line break, then finishes `out`.
    void Finish() override;

private:
    ByteSink& out_;
    Base64Encoder encoder_;
    std::string text_;
};

// Reads base64 text from `in` and delivers its bytes. Throws Failure(ExitBadCiphertext) naming the
// input when the text is not base64, before it delivers any byte of the piece that holds the fault.
class Base64Source final : public ByteSource {
public:
    explicit Base64Source(ByteSource& in) : in_(in) {}
    std::size_t Read(std::uint8_t* data, std::size_t size) override;
    const std::string& Name() const override { return in_.Name(); }

private:
    [[noreturn]] void NotBase64() const;

    ByteSource& in_;
    Base64Decoder decoder_;
    std::vector<std::uint8_t> text_;
    std::string bytes_;  // decoded, not yet delivered: [next_, bytes_.size())
    std::size_t next_ = 0;
    bool ended_ = false;
};

}  // namespace Vdes
