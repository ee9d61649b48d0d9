// SPDX-License-Identifier: MIT
// Writing a file the user names (a bitmap, a resource) in a folder that may be shared with other
// users, so that no file or link another user controls is written through. Every name of the
// path is walked as tools/common/path_walk.h walks it: a symbolic link on the way is followed only
// when it is the user's or root's, or in a folder of theirs no one else can write; then
//   - a name that does not exist, or names a regular file: the bytes go into a new file of the
//     user's in the same folder, which then takes the name (the old file, whoever owns it and
//     whatever else links to it, is replaced, never written into);
//   - a symbolic link that may be followed by that same rule (the user's own links, /dev/stdout)
//     is followed, every link on its way too, and what it leads to written into; any other link
//     is replaced as a file is;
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
