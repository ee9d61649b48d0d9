// SPDX-License-Identifier: MIT
// The names a mistyped command or option most likely meant, as git suggests one ("did you mean").
#pragma once

#include <string>
#include <vector>

namespace Vdes {

// The `names` nearest to `typed`, compared without their leading dashes: the same name with other
// dashes alone when there is one (openssl's "-pass" finds "--pass"); else those at the least edit
// distance (insertions, deletions, substitutions and swaps of neighbours, each 1) when it is at
// most 2 and at most a third of the typed length; else those that `typed` begins (a cut-off name)
// or that begin with `typed`, with at least 3 characters in common. One-letter names are
// suggested only for the same letter. In the order of `names`; empty when nothing is near.
std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& names);

// "did you mean A?", "did you mean A or B?"; empty for no names.
std::string DidYouMean(const std::vector<std::string>& names);

}  // namespace Vdes
