// SPDX-License-Identifier: MIT
// A build-tree package as it is installed, for the tests of what a package finds beside it: the
// build folder of its runtime in its RUNPATH replaced in place by $ORIGIN, as the install rewrites
// it (tests/install checks the installed one).
#pragma once

#include <string>
#include <string_view>

namespace PackageTest {

// `package`'s bytes with the RUNPATH entry naming the folder of `runtime` (a file) made $ORIGIN;
// empty when that folder is not one whole entry of its string table, once.
inline std::string WithRunpathOrigin(const std::string& package, const std::string& runtime) {
    const std::string_view name(runtime.data(), runtime.rfind('/'));
    std::string entry(1, '\0');  // the folder, NUL on both sides
    entry.append(name).push_back('\0');
    const std::size_t at = package.find(entry);
    if (at == std::string::npos || package.find(entry, at + 1) != std::string::npos) return {};
    std::string origin = "$ORIGIN";
    if (origin.size() > name.size()) return {};
    origin.resize(name.size(), '\0');
    std::string copy = package;
    copy.replace(at + 1, name.size(), origin);
    return copy;
}

}  // namespace PackageTest
