// SPDX-License-Identifier: MIT
// The check a host makes on a package file before it maps it. Mapping a truncated file, or one
// built for another machine, can kill the process (SIGBUS), a damaged table can send the loader
// out of bounds (SIGSEGV), and mapping any shared object runs its constructors. So the file is
// opened once and read, not mapped, first; the loader is then given that very open file.
//
//   Vcl::TPackageFile file("./velpak40.so");   // opens and checks, or raises EPackageError:
//   // cannot load package ./cut.so: the file is truncated (segment 3 ends at byte 8224, the file has 4096 bytes)
//   // cannot load package ./libz.so: not a package (it exports no Initialize)
//   dlopen(file.LoaderName().c_str(), RTLD_NOW);   // "/proc/self/fd/7": the file checked, whatever its name is now
//
// What the check promises: a file it passes is a complete ELF shared object of this machine whose
// every table the loader reads before running any of its code (the dynamic section, the string,
// symbol, hash and version tables, the relocations and what they write to) lies inside the file
// and inside the segments it loads, and that defines the package entry points. What it cannot
// promise: that such a file is a package, or harmless. Its code (constructors, Initialize) runs
// when it is loaded, like any library's; a damaged file can still fail there (LoadPackage tries a
// file it does not know in a child process first, packages.h).
#pragma once

#include "vcl/requires_cxx20.h"

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/export.h"

namespace Vcl {

// What a file's contents are taken to be the same by: a file with the same device, inode, size,
// modification time and change time (which no user can set back) has not changed.
struct VARO_VCL_API TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};

class VARO_VCL_API TPackageFile {
public:
    // Opens `file_name` and checks it; raises EPackageError, naming the file and the reason,
    // unless it is a regular file (a FIFO or device is refused without waiting for it), in a
    // place a host may load a package from (package_location.h), that passes the check above.
    explicit TPackageFile(const std::string& file_name);
    ~TPackageFile();
    TPackageFile(const TPackageFile&) = delete;
    TPackageFile& operator=(const TPackageFile&) = delete;

    const std::string& FileName() const noexcept { return FFileName; }
    int Handle() const noexcept { return FHandle; }
    const TFileIdentity& Identity() const noexcept { return FIdentity; }
    // The name under which the loader opens this open file: /proc/self/fd/<Handle()>.
    std::string LoaderName() const;
    // The libraries the file needs that its RUNPATH finds next to it ($ORIGIN), which the loader
    // cannot find from LoaderName(): a host loads them from the file's folder first.
    const std::vector<std::string>& NeededBesideIt() const noexcept { return FNeededBesideIt; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() noexcept;

private:
    std::string FFileName;
    int FHandle = -1;
    TFileIdentity FIdentity;
    std::vector<std::string> FNeededBesideIt;
};

// Opens and checks `file_name` as TPackageFile does, then closes it.
VARO_VCL_API void CheckPackageFile(const std::string& file_name);

}  // namespace Vcl
