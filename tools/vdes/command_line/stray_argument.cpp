// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/stray_argument.h"

namespace Vdes {

std::vector<std::string> StrayArguments(const CLI::App& app) {
    std::vector<std::string> strays = app.remaining(true);
    // CLI11 keeps each "--" that ended options among them; remaining_size leaves those out.
    std::size_t marks = strays.size() - app.remaining_size(true);
    std::erase_if(strays, [&marks](const std::string& arg) { return arg == "--" && marks > 0 && marks-- > 0; });
    return strays;
}

std::size_t FirstStrayArgument(CLI::App& app, const std::vector<std::string>& args) {
    const std::vector<std::string> strays = StrayArguments(app);
    if (strays.empty()) return 0;
    const std::vector<std::string> rest(strays.begin() + 1, strays.end());
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != strays.front()) continue;
        std::vector<std::string> fewer = args;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        std::vector<const char*> argv;
        for (const std::string& arg : fewer) argv.push_back(arg.c_str());
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::Error&) {
            continue;  // without this one the line does not parse: it was an option's value
        }
        if (StrayArguments(app) == rest) return i;
    }
    return 0;
}

}  // namespace Vdes
