// SPDX-License-Identifier: MIT
#include "package_symbols.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace PackageTest {

namespace {

// (type, name@version) of each line of `nm -D`, defined symbols or undefined ones.
std::vector<std::pair<std::string, std::string>> DynamicSymbols(const std::string& library, bool defined) {
    const std::string command =
        std::string("nm -D ") + (defined ? "--defined-only" : "--undefined-only") + " '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::vector<std::pair<std::string, std::string>> symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string first, second, third;
        fields >> first >> second >> third;
        if (second.empty()) continue;
        if (third.empty()) symbols.emplace_back(first, second);  // undefined: no address
        else symbols.emplace_back(second, third);
    }
    return symbols;
}

}  // namespace

std::map<std::string, std::string> SymbolVersions(const std::string& library, bool defined) {
    std::map<std::string, std::string> versions;
    for (const auto& [type, versioned] : DynamicSymbols(library, defined)) {
        if (type == "A") continue;  // version definitions
        const auto at = versioned.find('@');
        const auto version = versioned.find_first_not_of('@', at);
        versions[versioned.substr(0, at)] = at == std::string::npos ? "" : versioned.substr(version);
    }
    return versions;
}

std::map<std::string, std::string> ExportedSymbols(const std::string& library) {
    std::map<std::string, std::string> symbols;
    for (auto [type, name] : DynamicSymbols(library, true)) {
        if (type == "A") continue;  // version definitions
        name = name.substr(0, name.find('@'));
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                         &std::free);
        symbols[status == 0 ? std::string(demangled.get()) : name] = name;
    }
    if (symbols.empty()) throw std::runtime_error("no symbols read from " + library);
    return symbols;
}

std::string MangledName(const std::map<std::string, std::string>& symbols, const std::string& prefix) {
    std::string found;
    for (const auto& [demangled, mangled] : symbols)
        if (demangled.rfind(prefix, 0) == 0) {
            if (!found.empty()) throw std::runtime_error("more than one symbol starts with " + prefix);
            found = mangled;
        }
    if (found.empty()) throw std::runtime_error("no exported symbol starts with " + prefix);
    return found;
}

}  // namespace PackageTest
