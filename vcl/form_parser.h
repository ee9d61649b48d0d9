// A stored form parsed into a tree, before anything is bound to a class:
//
//   object DES1: TDES          -> TFormObject{ObjectName "DES1", ClassName "TDES", Line 1}
//     CipherMode = OFB         -> TFormProperty{"CipherMode", identifier "OFB", Line 2}
//     Tag = 7                  -> TFormProperty{"Tag", integer 7, Line 3}
//   end
//
// Values are identifiers, integers (decimal or $hex, optionally negative) or strings ('it''s',
// with #nn character codes). An object without a name is written "object TDES". Nested objects
// follow the properties of the object that owns them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vcl {

struct TFormValue {
    enum TKind : std::uint8_t { Identifier, Integer, String } Kind;
    std::string Text;  // the identifier, the decoded string, or the integer as written
    std::int64_t Number{};
};

struct TFormProperty {
    std::string Name;
    TFormValue Value;
    int Line;
};

struct TFormObject {
    std::string ObjectName;  // may be empty
    std::string ClassName;
    int Line;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;
};

// Objects nest at most this deep.
inline constexpr int MaxFormDepth = 32;

// Parses one object and everything in it; nothing but blanks may follow its "end". Raises
// EParserError, naming the line, on text that is not a well-formed form.
TFormObject ParseForm(std::string_view text);

}  // namespace Vcl
