// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/nearest_name.h"

#include <algorithm>
#include <string_view>

namespace Vdes {

namespace {

std::string_view Bare(std::string_view name) {
    const std::size_t letters = name.find_first_not_of('-');
    return letters == std::string_view::npos ? std::string_view() : name.substr(letters);
}

// Optimal string alignment distance: Levenshtein with the swap of two neighbours counted as one.
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

constexpr std::size_t MaxDistance = 2;
constexpr std::size_t MinCommonPrefix = 3;

}  // namespace

std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& names) {
    const std::string_view word = Bare(typed);
    if (word.empty()) return {};
    std::vector<std::string> nearest;
    std::size_t best = MaxDistance + 1;
    for (const std::string& name : names) {
        const std::string_view candidate = Bare(name);
        if (candidate == word) return {name};  // the same name with other dashes
        if (candidate.size() < 2 || word.size() < 2) continue;
        const std::size_t distance = Distance(word, candidate);
        if (distance * 3 > word.size() || distance > best) continue;
        if (distance < best) nearest.clear();
        best = distance;
        nearest.push_back(name);
    }
    if (!nearest.empty()) return nearest;
    for (const std::string& name : names) {
        const std::string_view candidate = Bare(name);
        const std::string_view shorter = candidate.size() < word.size() ? candidate : word;
        const std::string_view longer = candidate.size() < word.size() ? word : candidate;
        if (shorter.size() >= MinCommonPrefix && shorter != longer && longer.substr(0, shorter.size()) == shorter)
            nearest.push_back(name);
    }
    return nearest;
}

std::string DidYouMean(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::string text = "did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text + "?";
}

}  // namespace Vdes
