// SPDX-License-Identifier: MIT
// Standard input, output and error when the tool was started with some of them closed (`<&-`).
#pragma once

namespace Vdes {

// Puts a placeholder on each of descriptors 0, 1 and 2 that is closed, remembering which were, so
// that no file the tool opens later takes one of those numbers (a key file read as standard
// input, say). Reading or writing the placeholder fails, so does opening it as a file by a name
// such as /dev/stdout. Call before anything opens a descriptor. Returns false when no placeholder
// can be had; the caller should end the run.
bool ReserveStandardDescriptors() noexcept;

// True when descriptor `fd` (0, 1 or 2) was closed when the tool started.
bool ClosedAtStart(int fd) noexcept;

// Throw Failure(ExitIo) "cannot read standard input: it is closed" / "cannot write standard
// output: it is closed" when that descriptor was closed at start.
void RequireStandardInput();
void RequireStandardOutput();

}  // namespace Vdes
