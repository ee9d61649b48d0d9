// SPDX-License-Identifier: MIT
// TUntypedFile: an untyped file with a record size of one byte, the file routines that the file
// front-end relies on. Naming a file does no I/O; every open file is closed by the destructor at
// the latest, so no path leaks a handle.
//
//   Vcl::TUntypedFile in("plain.txt");      // bound to the name, nothing opened yet
//   in.Reset();                             // open for reading; EInOutError if it cannot be
//   std::array<std::uint8_t, 4096> chunk;
//   do {
//       std::size_t n = in.BlockRead(chunk);   // 4096 unless the file ends first
//       ...
//   } while (!in.Eof());
//   in.Close();
//
// Every failure of the OS raises Vcl::EInOutError with its errno. Regular files, pipes, FIFOs,
// devices and files whose size says nothing of their contents (/proc) work alike: BlockRead waits
// for a full count, and Eof finds the end by reading ahead (into a buffer of its own that the next
// BlockRead takes first), never from the size.
#pragma once

#include "vcl/requires_cxx20.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

#include "vcl/export.h"

namespace Vcl {

class VARO_VCL_API TUntypedFile {
public:
    explicit TUntypedFile(std::string file_name);
    // Closes the file if it is still open; a close failure here is ignored (use Close to see it).
    // What Eof read ahead is wiped: it may be a plaintext.
    ~TUntypedFile();
    TUntypedFile(const TUntypedFile&) = delete;
    TUntypedFile& operator=(const TUntypedFile&) = delete;

    // Opens the existing file for reading, at its start. A missing file, one that may not be
    // read, or a folder raises EInOutError.
    void Reset();
    // Opens the file for writing at its start, creating it empty when it does not exist; an
    // existing file keeps its contents until Truncate, and its mode. A file created here gets
    // `create_mode` (0666 without it) under the umask.
    void OpenForWriting();
    void OpenForWriting(mode_t create_mode);
    // Cuts a regular file at the current position; other files (pipes, devices) have nothing to
    // cut and are left alone.
    void Truncate();
    void Close();

    // Reads until `buffer` is full or the file ends; returns the count (fewer only at the end).
    std::size_t BlockRead(std::span<std::uint8_t> buffer);
    // Writes `buffer`; returns the count the OS stored (fewer only when it takes no more).
    std::size_t BlockWrite(std::span<const std::uint8_t> buffer);
    // True when nothing is left to read: a read returned 0. Reads ahead when no read has yet found
    // the end (and may wait for the data, on a pipe or terminal).
    bool Eof();

    bool IsOpen() const noexcept { return FHandle >= 0; }
    // The open file is a regular file (its size is known).
    bool IsRegular() const noexcept { return FRegular; }
    // The size of an open regular file, as the OS reports it (a /proc file reports 0).
    std::int64_t FileSize() const;
    // The permission bits (0777) of the open file.
    mode_t Permissions() const;
    // Both are open and are the same regular file: same device and inode, so hard links and
    // symbolic links to it count as the same.
    bool IsSameFile(const TUntypedFile& other) const;
    const std::string& FileName() const noexcept { return FFileName; }

private:
    VARO_VCL_LOCAL void Open(int flags, const char* operation, mode_t create_mode = 0666);
    [[noreturn]] VARO_VCL_LOCAL void Fail(const char* operation) const;

    std::string FFileName;
    int FHandle = -1;
    bool FRegular = false;
    bool FAtEnd = false;         // a read has returned 0
    std::int64_t FPosition = 0;  // bytes read or written since the file was opened
    // What Eof read ahead of the caller: FAhead[FAheadStart, FAheadEnd) is read next.
    std::array<std::uint8_t, 4096> FAhead{};
    std::size_t FAheadStart = 0;
    std::size_t FAheadEnd = 0;
    dev_t FDevice = 0;           // identity of the open file, from the fstat at opening
    ino_t FInode = 0;
};

}  // namespace Vcl
