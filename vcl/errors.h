// The framework's exceptions. Everything it raises derives from Vcl::Exception; each message
// names the culprit (the file, the operation).
//
//   try { stream.ReadBuffer(block); }
//   catch (const Vcl::EReadError& e) { ... }        // the stream ended early
//   catch (const Vcl::EInOutError& e) { e.ErrorCode(); }   // the OS failed: its errno
#pragma once

#include <stdexcept>
#include <string>

namespace Vcl {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system failed a read, write, seek, open or close: ErrorCode() is its errno.
//   what(): I/O error 28 (No space left on device) writing "out.bin"
class EInOutError : public Exception {
public:
    EInOutError(int error_code, const std::string& operation, const std::string& file_name);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// A stream could not do what was asked of it.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
// ReadBuffer / WriteBuffer moved fewer bytes than asked.
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// A file stream could not open (or create) its file: ErrorCode() is the errno.
class EFOpenError : public EStreamError {
public:
    EFOpenError(int error_code, const std::string& file_name);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

}  // namespace Vcl
