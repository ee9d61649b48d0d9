// The options of encrypt, decrypt and mac that pick a data format of other tools: the padding
// scheme, openssl's passphrase format, base64, the MAC's width, and many files at once.
#pragma once

#include "tools/vdes/run/commands.h"

namespace CLI {
class App;
}

namespace Vdes {

// Adds the options of `operation` to its command. Which combinations are refused is checked when
// the command runs (CheckFormatChoices in cipher_formats.h).
void AddFormatOptions(CLI::App& command, CipherOperation operation, FormatOptions& options);

}  // namespace Vdes
