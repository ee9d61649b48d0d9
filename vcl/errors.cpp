// SPDX-License-Identifier: MIT
#include "vcl/errors.h"

#include <system_error>

namespace Vcl {

namespace {

std::string Describe(int error_code) { return std::generic_category().message(error_code); }

}  // namespace

EInOutError::EInOutError(int error_code, const std::string& operation, const std::string& file_name)
    : Exception("I/O error " + std::to_string(error_code) + " (" + Describe(error_code) + ") " + operation + " \"" +
                file_name + "\""),
      FErrorCode(error_code),
      FFileName(file_name) {}

EFOpenError::EFOpenError(int error_code, const std::string& file_name)
    : EStreamError("Cannot open file \"" + file_name + "\": " + Describe(error_code)), FErrorCode(error_code) {}

}  // namespace Vcl
