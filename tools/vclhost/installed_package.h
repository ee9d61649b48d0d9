// SPDX-License-Identifier: MIT
// A PACKAGE argument by its name: "velpak40" is the package installed with this host, in the folder
// of its runtime package (lib/varo-des/ of the prefix; the packages folder of a build), so that
// `vclhost40 install velpak40` needs no path.
#pragma once

#include <string>

namespace VclHost {

// The folder of this host's runtime package (libvcl40.so, libVCL35.so), where the packages built
// with it are installed.
std::string RuntimeFolder();

// `argument` as the file to use: itself when it holds a '/' or names a file in the current
// folder; else, when the runtime's folder holds `argument` (with ".so" added unless it ends in
// it), that file; else `argument` itself, or with `must_exist` a std::runtime_error that names
// both places.
std::string PackageFileNamed(const std::string& argument, bool must_exist);

}  // namespace VclHost
