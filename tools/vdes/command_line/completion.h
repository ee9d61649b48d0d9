// SPDX-License-Identifier: MIT
// The bash completion of vdes, made from the commands and options as the command line sets them
// up (vdes completion bash), so that the two cannot disagree. The build writes it once and
// installs it where bash-completion finds it.
//
// It completes the commands, each command's options, and the values of those options by the name
// of their value: a SOURCE as env:NAME (the environment's names), file:PATH (file names), fd:N or
// prompt; a CIPHER, MODE or SCHEME by the library's names; KDF, MD and ALG by the tool's; IN, OUT
// and FILE by bash's own file names; the COMMAND of help by the commands.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace Vdes {

// The words a value named `type_name` (an option's type name, as "MODE") completes to; empty
// for values that are files, or free text.
std::vector<std::string> ValueWords(const std::string& type_name);

// The script for bash: the function _vdes, and "complete -F _vdes vdes".
std::string BashCompletion(const CLI::App& app);

}  // namespace Vdes
