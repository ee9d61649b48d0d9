// SPDX-License-Identifier: MIT
// Writing a file the user names (a bitmap, a resource) in a folder that may be shared with other
// users, so that no file or link another user controls is written through:
//   - a name that does not exist, or names a regular file: the bytes go into a new file of the
//     user's in the same folder, which then takes the name (the old file, whoever owns it and
//     whatever else links to it, is replaced, never written into);
//   - a symbolic link of the user's or root's in a folder where no one else can replace it (the
//     user's own links, /dev/stdout) is followed by the kernel and what it leads to written into;
//     any other link is replaced as a file is;
//   - a character device (/dev/null, a terminal) is written into, and so is a FIFO the user owns
//     when a process reads it (it is not waited on); another user's FIFO, a block device or a
//     folder is refused.
//
//   VclHost::WriteOutputFile("tdes.png", bytes);   // std::runtime_error naming the file and the reason
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace VclHost {

void WriteOutputFile(const std::string& file_name, std::span<const std::uint8_t> bytes);

}  // namespace VclHost
