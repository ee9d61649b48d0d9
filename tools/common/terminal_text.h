// SPDX-License-Identifier: MIT
// Text from outside (file names, arguments, lines of a file, a loader's messages) made safe to
// print: what a terminal would take as a control, and what is not UTF-8, is spelled out as \xNN
// for each byte, so that a name cannot move the cursor, retitle the window, clear the screen or
// hide what follows. Spelled out are C0 (line breaks included), DEL, C1 (as UTF-8, U+0080 to
// U+009F) and every byte of a malformed, overlong or surrogate sequence; a backslash is doubled,
// so that a name holding the text "\x1b" cannot pass for one holding the byte. Both tools print
// every message through it.
//
//   ForTerminal("a\x1b]0;x\x07.so")   // "a\\x1b]0;x\\x07.so": the escape and the bell spelled out
//   ForTerminal("caf\xc3\xa9")        // "café", as it came
//   ForTerminal("caf\xe9")            // "caf\\xe9": Latin-1, not UTF-8
#pragma once

#include <string>
#include <string_view>

namespace Tools {

std::string ForTerminal(std::string_view text);

}  // namespace Tools
