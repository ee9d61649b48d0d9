// SPDX-License-Identifier: MIT
#include "tools/vdes/secrets/secret_text.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "des/secure_wipe.h"
#include "tools/common/system_calls.h"
#include "tools/vdes/process/secret_memory.h"

namespace Vdes {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

SecretText::SecretText() {
    text_.reserve(Capacity + 1);
    LockInMemory(text_.data(), text_.capacity());
}

void SecretText::DropTrailingLineBreak() {
    if (!text_.empty() && text_.back() == '\n') text_.pop_back();
    if (!text_.empty() && text_.back() == '\r') text_.pop_back();
}

void SecretText::Trim() {
    std::size_t begin = 0, end = text_.size();
    while (begin < end && IsBlank(text_[begin])) ++begin;
    while (end > begin && IsBlank(text_[end - 1])) --end;
    // Shift in place: erase/substr would be fine too, but this keeps every byte in the one buffer.
    std::memmove(text_.data(), text_.data() + begin, end - begin);
    text_.resize(end - begin);
}

SecretText::LineRead SecretText::ReadLine(int fd) {
    Wipe();
    LineRead ending = LineRead::EndOfInput;
    for (;;) {
        char c;
        const ssize_t n = Tools::ReadUninterrupted(fd, &c, 1);
        if (n < 0) {
            const int error = errno;
            Wipe();
            errno = error;
            return LineRead::Error;
        }
        if (n == 0) break;
        if (c == '\n') {
            ending = LineRead::Line;
            break;
        }
        const bool kept = Append(c);
        c = 0;
        if (!kept) {  // the line goes on past Capacity and the one byte to spare
            Wipe();
            return LineRead::TooLong;
        }
    }
    DropTrailingLineBreak();
    if (!TooLong()) return ending;
    Wipe();
    return LineRead::TooLong;
}

SecretText::LineRead SecretText::ReadOpensslLine(int fd) {
    Wipe();
    bool ended = false;  // by a NUL: the rest of the line is read and dropped
    for (std::size_t count = 0; count < OpensslLineLimit; ++count) {
        char c;
        const ssize_t n = Tools::ReadUninterrupted(fd, &c, 1);
        if (n < 0) {
            const int error = errno;
            Wipe();
            errno = error;
            return LineRead::Error;
        }
        if (n == 0) return LineRead::EndOfInput;
        if (c == '\n') return LineRead::Line;
        if (c == '\0') ended = true;
        if (!ended) Append(c);
        c = 0;
    }
    return LineRead::Line;
}

bool SecretText::operator==(const SecretText& other) const noexcept {
    if (text_.size() != other.text_.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < text_.size(); ++i)
        diff |= static_cast<unsigned char>(text_[i] ^ other.text_[i]);
    return diff == 0;
}

void SecretText::Wipe() noexcept {
    // resize within the capacity never reallocates, so this reaches every byte the text ever used.
    text_.resize(text_.capacity());
    Des::SecureWipe(text_);
    text_.clear();
}

}  // namespace Vdes
