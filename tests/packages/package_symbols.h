// SPDX-License-Identifier: MIT
// The dynamic symbols a package library defines, read with nm and demangled, for tests that check
// what a package exports and that call its functions without linking it.
#pragma once

#include <dlfcn.h>

#include <map>
#include <stdexcept>
#include <string>

namespace PackageTest {

// Demangled name (without version) -> mangled name, for every defined dynamic symbol.
std::map<std::string, std::string> ExportedSymbols(const std::string& library);

// Mangled name -> symbol version ("VCL40", ...; empty when none), for every dynamic symbol the
// library defines (`defined`) or refers to without defining it.
std::map<std::string, std::string> SymbolVersions(const std::string& library, bool defined);

// The mangled name of the one exported function whose demangled name starts with `prefix`
// (for example "Des::TDES::EncryptBlock("); raises when there is none or more than one.
std::string MangledName(const std::map<std::string, std::string>& symbols, const std::string& prefix);

// A function of a loaded package by the start of its demangled name. A member function is
// called with the object as first argument (Itanium C++ ABI).
template <class F>
F* Function(void* module, const std::map<std::string, std::string>& symbols, const std::string& prefix) {
    void* address = dlsym(module, MangledName(symbols, prefix).c_str());
    if (address == nullptr) throw std::runtime_error("dlsym failed for " + prefix);
    return reinterpret_cast<F*>(address);
}

}  // namespace PackageTest
