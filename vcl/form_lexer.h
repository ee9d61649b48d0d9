// SPDX-License-Identifier: MIT
// The tokens of a stored form: identifiers, integers, quoted strings and the symbols ':' and '='.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Vcl::detail {

enum class TTokenKind : std::uint8_t { Identifier, Integer, String, Symbol, End };

struct TToken {
    TTokenKind Kind;
    std::string Text;        // identifier, decoded string, or the symbol itself
    std::int64_t Number{};   // for Integer
    int Line;
};

// Splits form text into tokens. Raises EParserError, naming the line, for a character that starts
// no token, an unterminated string, a bad character code or an integer out of range.
class TFormLexer {
public:
    explicit TFormLexer(std::string_view text) : FText(text) {}
    TToken Next();

private:
    void SkipBlanks();
    TToken Identifier();
    TToken Integer();
    TToken String();

    std::string_view FText;
    std::size_t FPos = 0;
    int FLine = 1;
};

}  // namespace Vcl::detail
