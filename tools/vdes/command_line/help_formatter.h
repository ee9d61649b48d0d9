// SPDX-License-Identifier: MIT
// The look of vdes --help: options with the name of their value and nothing else (no
// "Excludes:" lists; which options exclude each other the descriptions say in words), and
// "COMMAND" where CLI11 says "SUBCOMMAND"; every line wrapped to the width of the terminal.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <string>

namespace Vdes {

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_option_opts(const CLI::Option* option) const override;
};

std::shared_ptr<HelpFormatter> MakeHelpFormatter();

// The columns help is wrapped to when written to `fd`: COLUMNS when it holds a number, else the
// terminal's width when `fd` is a terminal, else 80; never fewer than 40.
std::size_t HelpWidth(int fd);

// `text` with each line longer than `width` broken at spaces. A continued line is indented to
// where its text column starts (after the first gap of two or more spaces: the description of an
// option, the meaning of an exit code), or to its own indent when it has no such column within
// the first half of the width. A word longer than the room is left whole.
std::string WrapHelp(const std::string& text, std::size_t width);

}  // namespace Vdes
