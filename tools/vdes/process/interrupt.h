// SPDX-License-Identifier: MIT
// What a run ended by a signal leaves behind. Every signal whose default action ends the process
// (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF, XCPU, XFSZ, ABRT, POLL, PWR and the
// real-time ones) removes the temporary output file, wipes the key the tool holds and restores
// the terminal's echo; then the signal ends the process as it would have, so
// the shell reports 128 + its number (130 for SIGINT, 143 for SIGTERM). A signal that was ignored
// when the tool started (nohup, a background job) stays ignored.
#pragma once

#include <cstddef>
#include <termios.h>

namespace Vdes {

// Installs the handlers, and ignores SIGPIPE so that a closed pipe shows as a write error (EPIPE)
// where the tool can tell which output it was.
void InstallInterruptHandlers();

// Ends the process as SIGPIPE ends it (a reader that stopped early, as `cat | head` ends cat):
// no message, killed by SIGPIPE, which shells report as 141. Call once the output is cleaned up.
[[noreturn]] void EndByBrokenPipe() noexcept;

// The temporary file to remove if the run is interrupted: `name` in the folder open as `folder_fd`
// (so that no path is resolved again in the handler); nullptr when there is none.
void SetPendingTempFile(int folder_fd, const char* name) noexcept;

// The key bytes to wipe if the run is interrupted; nullptr when there are none. (The cipher's key
// schedule is the library's, wiped when the cipher goes away; on a signal it goes with the
// process, which writes no core.)
void SetKeyToWipe(void* data, std::size_t size) noexcept;

// The terminal settings to put back if the run is interrupted (echo is off while a key is typed);
// fd -1 when there are none.
void SetTerminalToRestore(int fd, const termios* settings) noexcept;

}  // namespace Vdes
