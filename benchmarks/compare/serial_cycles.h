// SPDX-License-Identifier: MIT
// The cycles a round of the serial modes take on this core: the time of one block of ours over
// its sixteen rounds, at a clock measured here, since virtual machines often hide the cycle
// counters. The serial modes run one DES call after another, so this is the round's latency.
#pragma once

#include <map>
#include <string>

namespace Compare {

// The core's clock in GHz from a chain of dependent integer additions (one cycle each).
double MeasureClockGHz();

// Prints the serial rows of `results` (MB/s by row label and column) for `column` in ns a block and
// cycles a round, and `peer`'s cycles a round beside them.
void PrintSerialCycles(const std::map<std::string, std::map<std::string, double>>& results, const std::string& column,
                       const std::string& peer);

}  // namespace Compare
