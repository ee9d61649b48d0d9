// SPDX-License-Identifier: MIT
// Exit codes of vdes, and the one failure type that carries one to main.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace Vdes {

// The exit codes scripts can rely on (documented in --help and the man page).
enum ExitCode : int {
    ExitOk = 0,
    ExitMacMismatch = 1,   // mac --expect: the MAC differs
    ExitUsage = 2,         // bad command line, missing IV, raw ciphertext refused on a terminal
    ExitIo = 3,            // a file could not be read or written
    ExitBadCiphertext = 4, // the component refused the ciphertext
    ExitNoKey = 5,         // no key could be had from the source given
};

// Ends the run with `code`; what() is the one line for stderr, without the "vdes: " prefix. The
// message never holds key material.
class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // A failed system call: the message is "what: strerror(error)", and Errno() is `error`.
    Failure(ExitCode code, const std::string& what, int error);
    ExitCode Code() const noexcept { return code_; }
    // The errno of the failed call, 0 when none.
    int Errno() const noexcept { return errno_; }

private:
    ExitCode code_;
    int errno_ = 0;
};

// A write that failed because the reader of a pipe has gone (EPIPE; SIGPIPE is ignored so that
// the tool learns which output it was): the run ends as a closed pipe ends cat, not as the
// failure of one of FILE....
inline bool IsBrokenPipe(const Failure& failure) noexcept { return failure.Code() == ExitIo && failure.Errno() == EPIPE; }

// "name: strerror(errno)", for messages about a file.
std::string ErrnoMessage(const std::string& what, int error);

// Whether `text` may be shown in a message as the name of an unknown option or command: a short
// word of letters, digits and dashes (what an option or command name looks like,
// unlike most keys).
bool LooksLikeAName(const std::string& text);

}  // namespace Vdes
