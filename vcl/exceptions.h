// The framework's errors for component classes, stored forms and packages. Each message names the
// culprit; errors about a stored form also carry the line (from 1) where the reader met it.
#pragma once

#include <stdexcept>
#include <string>

namespace Vcl {

// A failure to store or restore components.
class EFilerError : public std::runtime_error {
public:
    // With line > 0 the message reads "line N: what".
    explicit EFilerError(const std::string& what, int line = 0)
        : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), FLine(line) {}
    // The line of the form where the error was found; 0 when no form text is involved.
    int Line() const noexcept { return FLine; }

private:
    int FLine;
};

// A stored form names a property, value or component that its classes do not have.
class EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// Form text that is not well formed.
class EParserError : public EReadError {
public:
    using EReadError::EReadError;
};

// No class of that name is registered.
class EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// A package cannot be loaded, or does not fit this host.
class EPackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Vcl
