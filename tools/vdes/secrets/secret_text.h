// SPDX-License-Identifier: MIT
// Key text held in one fixed allocation that never moves, is kept out of swap where the system
// allows, and is wiped when the holder goes away.
#pragma once

#include <cstddef>
#include <string>

namespace Vdes {

class SecretText {
public:
    static constexpr std::size_t Capacity = 4096;  // the longest key text accepted

    // One byte to spare: a key of Capacity bytes still fits with the carriage return of a CR LF
    // line end, which comes off only at the end of the line.
    // The allocation is locked in memory where the system allows it (never swapped out).
    SecretText();
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // False, and nothing added, when the text is full (Capacity bytes and the one to spare).
    bool Append(char c) {
        if (text_.size() > Capacity) return false;
        text_.push_back(c);
        return true;
    }
    // Longer than Capacity: too long for a key, once any line break has come off.
    bool TooLong() const noexcept { return text_.size() > Capacity; }

    // Replaces the text with one line read from `fd` a byte at a time (nothing past the line is
    // consumed), without its LF or CR LF. On TooLong and Error the text is wiped (errno is kept).
    enum class LineRead { Line, EndOfInput, TooLong, Error };
    LineRead ReadLine(int fd);
    // Replaces the text with the first line of `fd` as openssl reads a passphrase file: at most
    // OpensslLineLimit bytes, through the first LF; the text is what comes before the LF or the
    // first NUL, a CR kept. EndOfInput with an empty text: nothing at all was read.
    static constexpr std::size_t OpensslLineLimit = 1023;
    LineRead ReadOpensslLine(int fd);
    void DropTrailingLineBreak();
    // Removes blanks (spaces, tabs, line breaks) at both ends, in place.
    void Trim();

    const std::string& Str() const noexcept { return text_; }
    bool Empty() const noexcept { return text_.empty(); }
    bool operator==(const SecretText& other) const noexcept;

    // Zeroes the whole allocation and empties the text.
    void Wipe() noexcept;

private:
    std::string text_;
};

}  // namespace Vdes
