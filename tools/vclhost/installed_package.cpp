// SPDX-License-Identifier: MIT
#include "installed_package.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <stdexcept>

#include "vcl/packages.h"

namespace VclHost {

namespace {

bool Exists(const std::string& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string RuntimeFolder() {
    Dl_info info{};
    // Any function of the runtime package names its file.
    if (::dladdr(reinterpret_cast<void*>(&Vcl::RuntimePackageName), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string file = info.dli_fname;
    const std::string::size_type slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::string PackageFileNamed(const std::string& argument, bool must_exist) {
    if (argument.empty() || argument.find('/') != std::string::npos || Exists(argument)) return argument;
    const std::string folder = RuntimeFolder();
    const std::string installed = folder + "/" + argument + (EndsWith(argument, ".so") ? "" : ".so");
    if (!folder.empty() && Exists(installed)) return installed;
    if (must_exist)
        throw std::runtime_error("no package " + argument + ": no file of that name here, nor " + installed +
                                 " among the packages of this host");
    return argument;
}

}  // namespace VclHost
