// SPDX-License-Identifier: MIT
#include "tools/vdes/process/failure.h"

#include <cstring>

namespace Vdes {

std::string ErrnoMessage(const std::string& what, int error) { return what + ": " + std::strerror(error); }

Failure::Failure(ExitCode code, const std::string& what, int error)
    : std::runtime_error(ErrnoMessage(what, error)), code_(code), errno_(error) {}

bool LooksLikeAName(const std::string& text) {
    if (text.empty() || text.size() > 24) return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace Vdes
