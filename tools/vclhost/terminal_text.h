// SPDX-License-Identifier: MIT
// Text from outside (file names, list lines, a loader's messages) made safe to print: a byte that
// a terminal would take as a control (C0, DEL, and C1 as UTF-8) is shown as \xNN instead, so that
// a name cannot move the cursor, retitle the window or hide what follows.
//
//   ForTerminal("a\x1b]0;x\x07.so")   // "a\x1b]0;x\x07.so" with the escape and bell spelled out
#pragma once

#include <string>
#include <string_view>

namespace VclHost {

std::string ForTerminal(std::string_view text);

}  // namespace VclHost
