// SPDX-License-Identifier: MIT
// The one way vdes writes a line to standard error: "vdes: " and the line, with whatever a
// terminal would take as a control, or is not UTF-8, spelled out (tools/common/terminal_text.h).
// Messages quote what the tool did not write (file names, arguments), and a name must not be
// able to retitle or clear the terminal of the user who runs the tool.
#pragma once

#include <string_view>

namespace Vdes {

void PrintMessage(std::string_view line);

}  // namespace Vdes
