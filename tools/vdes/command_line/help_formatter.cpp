// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/help_formatter.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Vdes {

namespace {

constexpr std::size_t DefaultWidth = 80;
constexpr std::size_t NarrowestWidth = 40;

// Where the text of a continued `line` starts (see WrapHelp).
std::size_t HangingIndent(std::string_view line, std::size_t width) {
    const std::size_t own = line.find_first_not_of(' ');
    if (own == std::string_view::npos) return 0;
    const std::size_t gap = line.find("  ", own);
    if (gap != std::string_view::npos) {
        const std::size_t column = line.find_first_not_of(' ', gap);
        if (column != std::string_view::npos && column <= width / 2) return column;
    }
    return own;
}

void WrapLine(std::string_view line, std::size_t width, std::string& out) {
    const std::size_t indent = HangingIndent(line, width);
    std::size_t start = 0;  // of what is still to be written; line[0, start) is out already
    while (line.size() - start > (start == 0 ? width : width - indent)) {
        const std::size_t room = start == 0 ? width : width - indent;
        // The last space that leaves at most `room` columns before it, past the indent.
        std::size_t cut = line.rfind(' ', start + room);
        const std::size_t floor = start == 0 ? indent : start;
        if (cut == std::string_view::npos || cut <= floor) {
            cut = line.find(' ', start + room);  // a word longer than the room: left whole
            if (cut == std::string_view::npos) break;
        }
        std::size_t end = cut;
        while (end > start && line[end - 1] == ' ') --end;
        out.append(line.substr(start, end - start)).append("\n").append(indent, ' ');
        start = line.find_first_not_of(' ', cut);
        if (start == std::string_view::npos) return;
    }
    out.append(line.substr(start));
}

}  // namespace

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

std::size_t HelpWidth(int fd) {
    std::size_t width = 0;
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
        const std::string_view text(columns);
        if (std::from_chars(text.data(), text.data() + text.size(), width).ptr != text.data() + text.size()) width = 0;
    }
    if (width == 0) {
        winsize size{};
        if (isatty(fd) == 1 && ioctl(fd, TIOCGWINSZ, &size) == 0) width = size.ws_col;
    }
    if (width == 0) width = DefaultWidth;
    return width < NarrowestWidth ? NarrowestWidth : width;
}

std::string WrapHelp(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        WrapLine(std::string_view(text).substr(start, end - start), width, out);
        if (!last) out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace Vdes
