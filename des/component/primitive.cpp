// SPDX-License-Identifier: MIT
// The DES primitive on the component's state. The ciphering runs on the packed engine; the work
// areas are then filled from the block and pre-output words, which carry every bit the
// bit-by-bit rounds would leave there. (The key schedule is the core's: component.cpp.)
#include "des/des.h"
#include "des/engine/key_schedule.h"

namespace Des {

using namespace detail;

void TDES::RecordWorkAreas(std::uint64_t ip_input, std::uint64_t pre_output) noexcept {
    UnpackBits(FInBits, FinalPermutation(ip_input));
    UnpackBits(FOutBits, FinalPermutation(pre_output));
    UnpackBits(FR, pre_output >> 32);
    FRoundOut = FR;
    UnpackBits(FL, pre_output);
}

void TDES::DES_encipher() noexcept {
    const std::uint64_t y = InitialPermutation(LoadBE64(FBlock.data()));
    const std::uint64_t z = RoundsPacked(y, FSchedule.encrypt);
    StoreBE64(FBlock.data(), FinalPermutation(z));
    RecordWorkAreas(y, z);
}

void TDES::DES_decipher() noexcept {
    const std::uint64_t y = InitialPermutation(LoadBE64(FBlock.data()));
    const std::uint64_t z = RoundsPacked(y, FSchedule.decrypt);
    StoreBE64(FBlock.data(), FinalPermutation(z));
    RecordWorkAreas(y, z);
}

}  // namespace Des
