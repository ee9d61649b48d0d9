#include "package_symbols.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace PackageTest {

std::map<std::string, std::string> ExportedSymbols(const std::string& library) {
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::map<std::string, std::string> symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) continue;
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
