// SPDX-License-Identifier: MIT
#include "vcl/form_parser.h"

#include "vcl/errors.h"
#include "vcl/form_lexer.h"
#include "vcl/sysutils.h"

namespace Vcl {

namespace {

using detail::TToken;
using detail::TTokenKind;

bool IsWord(const TToken& t, std::string_view word) { return t.Kind == TTokenKind::Identifier && SameText(t.Text, word); }
bool IsSymbol(const TToken& t, char symbol) { return t.Kind == TTokenKind::Symbol && t.Text[0] == symbol; }

std::string Describe(const TToken& t) {
    switch (t.Kind) {
    case TTokenKind::Identifier: return std::string("'").append(ForMessage(t.Text)).append("'");
    case TTokenKind::Integer: return "number " + ForMessage(t.Text);
    case TTokenKind::String: return "a string";
    case TTokenKind::Symbol: return "'" + t.Text + "'";
    case TTokenKind::End: return "end of text";
    }
    return "?";
}

// Recursive descent over the lexer, one token of lookahead.
class TFormParser {
public:
    explicit TFormParser(std::string_view text) : FLexer(text), FToken(FLexer.Next()) {}

    TFormObject Form() {
        TFormObject root = Object(1);
        if (FToken.Kind != TTokenKind::End) Fail("end of text expected after the last 'end', found " + Describe(FToken));
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { throw EParserError(what, FToken.Line); }

    TToken Take() {
        TToken t = std::move(FToken);
        FToken = FLexer.Next();
        return t;
    }

    std::string TakeName(const char* what) {
        if (FToken.Kind != TTokenKind::Identifier || IsWord(FToken, "end") || IsWord(FToken, "object"))
            Fail(std::string(what) + " expected, found " + Describe(FToken));
        return Take().Text;
    }

    // object [Name ':'] Class { Property | Object } end
    TFormObject Object(int depth) {
        if (!IsWord(FToken, "object")) Fail("'object' expected, found " + Describe(FToken));
        if (depth > MaxFormDepth) Fail("objects nested more than " + std::to_string(MaxFormDepth) + " deep");
        if (++FObjects > MaxFormObjects) Fail("more than " + std::to_string(MaxFormObjects) + " objects in one form");
        TFormObject object;
        object.Line = Take().Line;
        std::string first = TakeName("a component name or class name");
        if (IsSymbol(FToken, ':')) {
            Take();
            object.ObjectName = std::move(first);
            object.ClassName = TakeName("a class name");
        } else {
            object.ClassName = std::move(first);
        }
        for (;;) {
            if (IsWord(FToken, "end")) {
                Take();
                return object;
            }
            if (IsWord(FToken, "object"))
                object.Children.push_back(Object(depth + 1));
            else if (FToken.Kind == TTokenKind::End)
                Fail("'end' expected for the object of line " + std::to_string(object.Line) + ", found end of text");
            else
                object.Properties.push_back(Property());
        }
    }

    // Name '=' Value
    TFormProperty Property() {
        if (IsWord(FToken, "inherited") || IsWord(FToken, "inline")) Fail("'" + FToken.Text + "' objects are not supported");
        const int line = FToken.Line;
        std::string name = TakeName("a property name");
        if (!IsSymbol(FToken, '=')) Fail("'=' expected after property " + ForMessage(name) + ", found " + Describe(FToken));
        Take();
        if (FToken.Line != line) Fail("a value expected for property " + ForMessage(name) + " on line " + std::to_string(line));
        TFormValue value;
        switch (FToken.Kind) {
        case TTokenKind::Identifier:
            if (IsWord(FToken, "end") || IsWord(FToken, "object")) Fail("a value expected for property " + ForMessage(name) + ", found " + Describe(FToken));
            value = {TFormValue::Identifier, Take().Text, 0};
            break;
        case TTokenKind::Integer: {
            TToken t = Take();
            value = {TFormValue::Integer, std::move(t.Text), t.Number};
            break;
        }
        case TTokenKind::String: value = {TFormValue::String, Take().Text, 0}; break;
        default: Fail("a value expected for property " + ForMessage(name) + ", found " + Describe(FToken));
        }
        return {std::move(name), std::move(value), line};
    }

    detail::TFormLexer FLexer;
    TToken FToken;
    int FObjects = 0;
};

}  // namespace

TFormObject ParseForm(std::string_view text) {
    if (text.size() > MaxFormTextSize)
        throw EParserError("form text longer than the limit of " + std::to_string(MaxFormTextSize) + " bytes");
    return TFormParser(text).Form();
}

}  // namespace Vcl
