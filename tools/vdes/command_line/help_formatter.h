// SPDX-License-Identifier: MIT
// The look of vdes --help: options with the name of their value and nothing else (no
// "Excludes:" lists; which options exclude each other the descriptions say in words), and
// "COMMAND" where CLI11 says "SUBCOMMAND".
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

namespace Vdes {

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_option_opts(const CLI::Option* option) const override;
};

std::shared_ptr<HelpFormatter> MakeHelpFormatter();

}  // namespace Vdes
