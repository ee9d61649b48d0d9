// SPDX-License-Identifier: MIT
#include "tools/vdes/process/message.h"

#include <cstdio>
#include <string>

#include "tools/common/terminal_text.h"

namespace Vdes {

void PrintMessage(std::string_view line) {
    const std::string text = "vdes: " + Tools::ForTerminal(line) + "\n";
    std::fputs(text.c_str(), stderr);
}

}  // namespace Vdes
