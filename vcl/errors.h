// SPDX-License-Identifier: MIT
// The framework's exceptions. Everything it raises derives from Vcl::Exception; each message
// names the culprit (the file, the operation, the class, the form line).
//
//   try { stream.ReadBuffer(block); }
//   catch (const Vcl::EReadError& e) { ... }        // the stream ended early
//   catch (const Vcl::EInOutError& e) { e.ErrorCode(); }   // the OS failed: its errno
#pragma once

#include "vcl/requires_cxx20.h"

#include <stdexcept>
#include <string>

#include "vcl/export.h"

namespace Vcl {

class VARO_VCL_API Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system failed a read, write, seek, open or close: ErrorCode() is its errno.
//   what(): I/O error 28 (No space left on device) writing "out.bin"
class VARO_VCL_API EInOutError : public Exception {
public:
    EInOutError(int error_code, const std::string& operation, const std::string& file_name);
    int ErrorCode() const noexcept { return FErrorCode; }
    // The file the failed operation was on, as it was named to the framework.
    const std::string& FileName() const noexcept { return FFileName; }

private:
    int FErrorCode;
    std::string FFileName;
};

// A stream could not do what was asked of it.
class VARO_VCL_API EStreamError : public Exception {
public:
    using Exception::Exception;
};
// WriteBuffer moved fewer bytes than asked.
class VARO_VCL_API EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A failure to store or restore components, or to read what a stream should hold. With line > 0
// (a stored form's line, from 1) the message reads "line N: what".
class VARO_VCL_API EFilerError : public EStreamError {
public:
    explicit EFilerError(const std::string& what, int line = 0)
        : EStreamError(line > 0 ? "line " + std::to_string(line) + ": " + what : what), FLine(line) {}
    // The line of the form where the error was found; 0 when no form text is involved.
    int Line() const noexcept { return FLine; }

private:
    int FLine;
};

// ReadBuffer moved fewer bytes than asked, or a stored form names a property, value or component
// that its classes do not have.
class VARO_VCL_API EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// Form text that is not well formed.
class VARO_VCL_API EParserError : public EReadError {
public:
    using EReadError::EReadError;
};

// No class of that name is registered.
class VARO_VCL_API EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// A component was asked to take a name it cannot have.
class VARO_VCL_API EComponentError : public Exception {
public:
    using Exception::Exception;
};

// A package cannot be loaded, or does not fit this host.
class VARO_VCL_API EPackageError : public Exception {
public:
    using Exception::Exception;
};
// A file stream could not open (or create) its file: ErrorCode() is the errno.
class VARO_VCL_API EFOpenError : public EStreamError {
public:
    EFOpenError(int error_code, const std::string& file_name);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

}  // namespace Vcl
