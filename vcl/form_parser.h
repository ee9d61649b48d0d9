// SPDX-License-Identifier: MIT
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

#include "vcl/requires_cxx20.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/export.h"

namespace Vcl {

struct VARO_VCL_API TFormValue {
    enum TKind : std::uint8_t { Identifier, Integer, String } Kind;
    std::string Text;  // the identifier, the decoded string, or the integer as written
    std::int64_t Number{};
};

struct VARO_VCL_API TFormProperty {
    std::string Name;
    TFormValue Value;
    int Line;
};

struct VARO_VCL_API TFormObject {
    std::string ObjectName;  // may be empty
    std::string ClassName;
    int Line;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;
};

// Objects nest at most this deep.
inline constexpr int MaxFormDepth = 32;
// The largest form text taken, in bytes (8 MiB), and the most objects one form holds. A longer text
// is refused before it is parsed, and a form with more objects before any component is created, so
// that a huge input fails at once instead of exhausting memory (a TDES takes some 12 KB).
inline constexpr std::size_t MaxFormTextSize = std::size_t{8} << 20;
inline constexpr int MaxFormObjects = 100'000;

// Parses one object and everything in it; nothing but blanks may follow its "end". Raises
// EParserError, naming the line, on text that is not a well-formed form or holds more than
// MaxFormObjects objects, and EParserError without a line for a text longer than MaxFormTextSize.
VARO_VCL_API TFormObject ParseForm(std::string_view text);

}  // namespace Vcl
