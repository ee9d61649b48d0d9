// What an interrupted run leaves behind: SIGINT, SIGTERM and SIGHUP remove the temporary output
// file, burn the component's key and chaining state and restore the terminal's echo, then end
// the process with 128 + the signal number (130 for SIGINT, 143 for SIGTERM), as shells report a
// run killed by that signal.
#pragma once

#include <termios.h>

namespace Des {
class TDES;
}

namespace Vdes {

// Installs the handlers, and ignores SIGPIPE so that a closed output shows as a write error.
void InstallInterruptHandlers();

// The temporary file to remove if the run is interrupted; nullptr when there is none.
void SetPendingTempFile(const char* path) noexcept;

// The component to burn if the run is interrupted; nullptr when there is none.
void SetInstanceToBurn(Des::TDES* des) noexcept;

// The terminal settings to put back if the run is interrupted (echo is off while a key is typed);
// fd -1 when there are none.
void SetTerminalToRestore(int fd, const termios* settings) noexcept;

}  // namespace Vdes
