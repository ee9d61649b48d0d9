// Hexadecimal blocks: the --key-hex, --iv-hex and --expect arguments.
#pragma once

#include <string>
#include <string_view>

#include "des/des.h"

namespace Vdes {

// Exactly 16 hexadecimal digits, either case, into 8 bytes; false (and `out` unchanged) otherwise.
bool ParseHexBlock(std::string_view text, Des::TBlock& out);

}  // namespace Vdes
