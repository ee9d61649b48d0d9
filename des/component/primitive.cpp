// SPDX-License-Identifier: MIT
// The DES primitive on the component's state. The ciphering runs on the packed engine; the work
// areas are then filled from the block and pre-output words, which carry every bit the
// bit-by-bit rounds would leave there.
#include <cstring>

#include "des/core/wipe.h"
#include "des/des.h"
#include "des/engine/engine_select.h"
#include "des/engine/key_schedule.h"

namespace Des {

using namespace detail;

namespace {

// The low N bits of `word` (FIPS bit 1 the highest of them) as a bit array. Each byte of the word
// is stored straight into its eight entries (a partial last byte stores only those it has): a
// staging copy read back in wider loads would stall on store forwarding.
template <std::size_t N>
void UnpackBits(TBitArray<N>& bits, std::uint64_t word) noexcept {
    constexpr std::size_t bytes = (N + 7) / 8;
    word <<= 8 * bytes - N;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<std::uint8_t>(word >> (8 * (bytes - 1 - i)));
        const std::uint64_t unpacked = BitsOfByte(byte);
        std::memcpy(bits.data() + 8 * i, &unpacked, i + 1 < bytes ? 8 : N - 8 * i);
    }
}

}  // namespace

std::uint8_t TDES::GetBit(std::span<const std::uint8_t> area, std::uint8_t bit) noexcept {
    if (bit == 0 || (bit - 1u) / 8 >= area.size()) return 0;
    const unsigned index = bit - 1u;
    return static_cast<std::uint8_t>((area[index / 8] >> (7 - index % 8)) & 1u);
}

void TDES::SetBit(std::span<std::uint8_t> area, std::uint8_t bit, std::uint8_t value) noexcept {
    if (bit == 0 || (bit - 1u) / 8 >= area.size()) return;
    const unsigned index = bit - 1u;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (index % 8));
    if (value == 0) area[index / 8] = static_cast<std::uint8_t>(area[index / 8] & ~mask);
    else if (value == 1) area[index / 8] = static_cast<std::uint8_t>(area[index / 8] | mask);
}

void TDES::Shift(TBitArray<28>& half) noexcept {
    const std::uint8_t first = half[0];
    std::memmove(half.data(), half.data() + 1, 27);
    half[27] = first;
}

void TDES::SubKey(std::uint8_t n, TBitArray<48>& subkey) noexcept {
    for (unsigned i = 0; i < SHIFTS[n - 1u]; ++i) {
        Shift(FC);
        Shift(FD);
    }
    for (std::size_t k = 0; k < 48; ++k) {
        const unsigned t = PC2[k];
        subkey[k] = t <= 28 ? FC[t - 1] : FD[t - 29];
    }
}

void TDES::SetKey(const TBlock& key) noexcept {
    // The previous key's bitsliced masks go now, not at the next bitsliced run, which may never come.
    if (FSchedule.sliced_ready) SecureWipe(FSchedule.sliced);
    FSchedule.sliced_ready = false;
    // The AVX2 paths take the AVX2 schedule, the others this portable one, so that a test run
    // per path covers both. The choice depends on the path only, never on the key.
#ifdef DES_KEY_SCHEDULE_AVX2
    if (const EnginePath path = ActiveEnginePath(); path == EnginePath::Avx2 || path == EnginePath::Avx512) {
        KeyScheduleAvx2(key.data(), FSubKeys, FC, FD, FSchedule);
        return;
    }
#endif
    const std::uint64_t cd = PermutedChoice1(key.data());
    UnpackBits(FC, cd >> 28);
    UnpackBits(FD, cd);
    constexpr std::uint32_t mask28 = (1u << 28) - 1;
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28), d = static_cast<std::uint32_t>(cd) & mask28;
    const auto rotate = [](std::uint32_t half, unsigned n) { return ((half << n) | (half >> (28 - n))) & mask28; };
    const auto store = [this](unsigned n, std::uint64_t subkey) {
        // Six bytes of the subkey, each unpacked to eight bit entries: exactly the 48 of Kn.
        for (unsigned i = 0; i < 6; ++i) {
            const std::uint64_t bits = BitsOfByte(static_cast<std::uint8_t>(subkey >> (40 - 8 * i)));
            std::memcpy(FSubKeys[n].data() + 8 * i, &bits, 8);
        }
        FSchedule.encrypt[n] = FSchedule.decrypt[15 - n] = ExpandedKeyWord(subkey);
    };
    // Two rounds at a time, round n in the high lane and n + 1 in the low one (see kPC2CPairGroups).
    // Unrolled, so that every shift count and store offset is a constant.
#pragma GCC unroll 8
    for (unsigned n = 0; n < 16; n += 2) {
        const std::uint32_t c0 = rotate(c, SHIFTS[n]), d0 = rotate(d, SHIFTS[n]);
        c = rotate(c0, SHIFTS[n + 1]);
        d = rotate(d0, SHIFTS[n + 1]);
        const std::uint64_t kc = ApplyShiftGroups<kPC2CPairGroups>((static_cast<std::uint64_t>(c0) << 32) | c);
        const std::uint64_t kd = ApplyShiftGroups<kPC2DPairGroups>((static_cast<std::uint64_t>(d0) << 32) | d);
        constexpr std::uint64_t mask24 = (1u << 24) - 1;
        store(n, ((kc >> 32) << 24) | (kd >> 32));
        store(n + 1, ((kc & mask24) << 24) | (kd & mask24));
    }
}

void TDES::F(const TBitArray<48>& subkey) noexcept {
    TBitArray<48> expanded;
    for (std::size_t k = 0; k < 48; ++k) expanded[k] = static_cast<std::uint8_t>(FR[E[k] - 1u] ^ subkey[k]);
    TBitArray<32> sbox_out;
    for (unsigned s = 0; s < 8; ++s) {
        const std::uint8_t* b = &expanded[6 * s];
        const unsigned row = 2u * b[0] + b[5];
        const unsigned column = 8u * b[1] + 4u * b[2] + 2u * b[3] + b[4];
        const unsigned v = SBOX[64 * s + 16 * row + column];
        for (unsigned j = 0; j < 4; ++j) sbox_out[4 * s + j] = static_cast<std::uint8_t>((v >> (3 - j)) & 1u);
    }
    for (std::size_t j = 0; j < 32; ++j) FRoundOut[j] = sbox_out[P[j] - 1u];
}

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
