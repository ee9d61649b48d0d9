// SPDX-License-Identifier: MIT
// Reading a key from the controlling terminal with echo off.
#pragma once

#include "tools/vdes/secrets/secret_text.h"

namespace Vdes {

// True when the process has a controlling terminal to prompt on.
bool HasTerminal();

// Writes `prompt` to the terminal (/dev/tty, whatever standard input and output are), reads one
// line with echo off into `out`, without its line break. Throws Failure(ExitNoKey) when there is
// no terminal, the line is too long, or the terminal closes first; its message calls the secret
// `what` (key, passphrase).
void PromptNoEcho(const char* prompt, SecretText& out, const char* what = "key");

}  // namespace Vdes
