// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/help_formatter.h"

namespace Vdes {

HelpFormatter::HelpFormatter() {
    label("SUBCOMMAND", "COMMAND");
    column_width(24);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
    std::string text = " " + option->get_type_name();
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
    return text;
}

std::shared_ptr<HelpFormatter> MakeHelpFormatter() { return std::make_shared<HelpFormatter>(); }

}  // namespace Vdes
