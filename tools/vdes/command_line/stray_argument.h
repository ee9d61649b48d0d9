// SPDX-License-Identifier: MIT
// Finding the argument a command line has left over, to name it by its place: its text is never
// repeated, since a stray argument may be a key typed by mistake.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace Vdes {

// What the command line left over after `app` parsed it (extras allowed): the arguments no option
// or command took, without the "--" that ends the options.
std::vector<std::string> StrayArguments(const CLI::App& app);

// `app` has parsed `args` (the program name first) with extras allowed and left some over. Returns
// the place (1 for the first argument after the program name) of the first of them: the first
// argument whose removal leaves the rest of the extras and nothing else. 0 when none is found.
// Parses `args` again on `app`, so the values it set are no longer those of `args`.
std::size_t FirstStrayArgument(CLI::App& app, const std::vector<std::string>& args);

}  // namespace Vdes
