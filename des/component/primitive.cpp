// SPDX-License-Identifier: MIT
// The work areas of the component's state, from the input and output blocks of its last DES call:
// with the pre-output IP(output), they carry every bit the bit-by-bit rounds would leave there.
// (The ciphering and the key schedule are the core's: modes.cpp, component.cpp.)
#include "des/des.h"
#include "des/engine/key_schedule.h"

namespace Des {

using namespace detail;

void TDES::RecordWorkAreas(std::uint64_t des_in, std::uint64_t des_out) noexcept {
    UnpackBits(FInBits, des_in);
    UnpackBits(FOutBits, des_out);
    const std::uint64_t pre_output = InitialPermutation(des_out);
    UnpackBits(FR, pre_output >> 32);
    FRoundOut = FR;
    UnpackBits(FL, pre_output);
}

}  // namespace Des
