// SPDX-License-Identifier: MIT
#include "vcl/form_lexer.h"

#include <charconv>

#include "vcl/errors.h"
#include "vcl/sysutils.h"

namespace Vcl::detail {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A byte as a reader would want to see it in a message.
std::string Shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte <= 0x7E) return std::string("'") + c + "'";
    return "#" + std::to_string(byte);
}

}  // namespace

void TFormLexer::SkipBlanks() {
    while (FPos < FText.size()) {
        const char c = FText[FPos];
        if (c == '\n') ++FLine;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
        ++FPos;
    }
}

TToken TFormLexer::Next() {
    SkipBlanks();
    if (FPos == FText.size()) return {TTokenKind::End, "", 0, FLine};
    const char c = FText[FPos];
    if (IsLetter(c)) return Identifier();
    if (IsDigit(c) || c == '-' || c == '$') return Integer();
    if (c == '\'' || c == '#') return String();
    if (c == ':' || c == '=') {
        ++FPos;
        return {TTokenKind::Symbol, std::string(1, c), 0, FLine};
    }
    throw EParserError("unexpected character " + Shown(c), FLine);
}

TToken TFormLexer::Identifier() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos]))) ++FPos;
    return {TTokenKind::Identifier, std::string(FText.substr(start, FPos - start)), 0, FLine};
}

// Decimal with an optional '-', or '$' and hexadecimal digits, as a signed 64-bit value.
TToken TFormLexer::Integer() {
    const std::size_t start = FPos;
    const bool negative = FText[FPos] == '-';
    if (negative) ++FPos;
    const bool hex = FPos < FText.size() && FText[FPos] == '$';
    if (hex) ++FPos;
    const std::size_t digits = FPos;
    while (FPos < FText.size() && (hex ? IsHexDigit(FText[FPos]) : IsDigit(FText[FPos]))) ++FPos;
    const std::string_view text = FText.substr(start, FPos - start);
    if (FPos == digits) throw EParserError("a number expected after " + Shown(FText[FPos - 1]), FLine);
    if (FPos < FText.size() && (IsLetter(FText[FPos]) || IsDigit(FText[FPos])))
        throw EParserError("invalid number " + ForMessage(std::string(text) + FText[FPos]), FLine);

    // Parse the magnitude unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(FText.data() + digits, FText.data() + FPos, magnitude, hex ? 16 : 10);
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (error != std::errc{} || end != FText.data() + FPos || magnitude > limit)
        throw EParserError("number " + ForMessage(text) + " out of range", FLine);
    const std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return {TTokenKind::Integer, std::string(text), value, FLine};
}

// Quoted runs ('it''s') and character codes (#13, #$0D), written side by side: 'a'#10'b'.
TToken TFormLexer::String() {
    std::string value;
    const int line = FLine;
    while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
        if (FText[FPos] == '\'') {
            ++FPos;
            for (;;) {
                if (FPos == FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                    throw EParserError("unterminated string", FLine);
                if (FText[FPos] == '\'') {
                    if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                        value.push_back('\'');
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                value.push_back(FText[FPos++]);
            }
        } else {
            ++FPos;
            const bool hex = FPos < FText.size() && FText[FPos] == '$';
            if (hex) ++FPos;
            const std::size_t start = FPos;
            while (FPos < FText.size() && (hex ? IsHexDigit(FText[FPos]) : IsDigit(FText[FPos]))) ++FPos;
            unsigned code = 256;
            std::from_chars(FText.data() + start, FText.data() + FPos, code, hex ? 16 : 10);
            if (FPos == start || code > 255)
                throw EParserError("invalid character code #" + ForMessage(FText.substr(start, FPos - start)), FLine);
            value.push_back(static_cast<char>(code));
        }
    }
    return {TTokenKind::String, std::move(value), 0, line};
}

}  // namespace Vcl::detail
