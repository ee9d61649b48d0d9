// SPDX-License-Identifier: MIT
// The openssl command as an independent oracle for the vdes tests: DES needs its legacy provider.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/cli/process.h"

namespace CliTest {

// Whether `openssl enc` can run DES here (asked once).
bool OpensslHasDes();

// `openssl enc -des-MODE ARGS...` with the providers DES needs, `input` on standard input.
Result OpensslEnc(const std::string& mode, const std::vector<std::string>& args, const std::string& input,
                  const std::map<std::string, std::string>& env = {});

// `n` bytes from a generator seeded with `seed`, as a string.
std::string RandomText(std::size_t n, unsigned seed);

}  // namespace CliTest
