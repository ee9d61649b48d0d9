// SPDX-License-Identifier: MIT
// The serial modes: CBC, CFB-64 and OFB encryption, and CFB-8 encryption, on the scalar engine.
//
// The chaining value is kept in the initial-permutation domain. IP is linear, so
// IP(P ^ V) = IP(P) ^ IP(V), and the pre-output of one block is IP of its output: the chain then
// runs through the rounds alone, and IP and IP^-1 of the data run beside it. TDEA's three stages
// follow each other in the round domain too, so a block leaves it only once, after 48 rounds.
// DESX's serial modes are in whitened_runs.cpp.
#include <array>

#include "des/core/plan.h"
#include "des/core/runs.h"

namespace Des::core::internal {

using namespace detail;

namespace {

// One loop per serial mode, so that the mode is not re-tested per block. From block to block the
// chain stays in the round domain (IP and E are linear), so that only XORs stand between one
// block's rounds and the next; IP and E of the data, and their inverses, run beside it, and OFB,
// whose output is the data XOR the DES output, needs only the inverses. The last block, which must
// not read a block ahead, runs on its own after the loop.
template <unsigned S, Mode M>
void SerialEncryptRun(const ScalarPlan& plan, Block& chain_block, const std::uint8_t* in, std::uint8_t* out,
                          std::size_t blocks) noexcept {
    const RoundTables tables = LoadRoundTables();
    ExpandedBlock chain = ExpandBlock(InitialPermutation(LoadBE64(chain_block.data())));
    // CBC feeds IP and E of the data into the rounds, so it takes them one block ahead: they then
    // run during the rounds before instead of holding up the rounds that need them. CFB needs
    // them only after its rounds.
    ExpandedBlock ahead = M == Mode::Cbc ? InitialPermutationExpanded(LoadBE64(in)) : ExpandedBlock{};
    // One block; returns its output block.
    const auto block = [&](const std::uint8_t* src, bool last) {
        const std::uint64_t data = LoadBE64(src);
        ExpandedBlock y;
        if constexpr (M == Mode::Cbc) {
            y = ahead ^ chain;
            if (!last) ahead = InitialPermutationExpanded(LoadBE64(src + 8));
        } else {
            y = chain;
        }
        const ExpandedBlock z = StageRounds<S>(y, plan, tables);
        if constexpr (M == Mode::Cbc) chain = z;
        if constexpr (M == Mode::Cfb64) chain = InitialPermutationExpanded(data) ^ z;
        if constexpr (M == Mode::Ofb) chain = z;
        const std::uint64_t des_out = FinalPermutationExpanded(z);
        return M == Mode::Cbc ? des_out : data ^ des_out;
    };
    for (std::size_t i = 0; i + 1 < blocks; ++i, in += 8, out += 8) StoreBE64(out, block(in, false));
    StoreBE64(out, block(in, true));
    StoreBE64(chain_block.data(), FinalPermutation(CompressBlock(chain)));
}

template <unsigned S>
void SerialRunOf(const ScalarPlan& plan, Mode mode, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks, Block& chain) noexcept {
    switch (mode) {
    case Mode::Cbc: return SerialEncryptRun<S, Mode::Cbc>(plan, chain, in, out, blocks);
    case Mode::Cfb64: return SerialEncryptRun<S, Mode::Cfb64>(plan, chain, in, out, blocks);
    default: return SerialEncryptRun<S, Mode::Ofb>(plan, chain, in, out, blocks);
    }
}

// CFB-8 keeps its register in the IP domain too. Shifting the register left by a byte is, after
// IP, a shift right by one bit inside each byte (each byte of IP's output holds one bit of every
// input byte, the last input byte in its top bit), with the new byte's bits in the top bits: so
//   IP(reg << 8 | c) = (IP(reg) >> 1 & 0x7F7F...) | IP(c),
// and with E, which is linear, the next DES input is E of the shifted register, known a whole DES
// call ahead, XOR one table entry E(IP(c)). Between two DES calls there are then only the key
// byte's gather from the pre-output (a multiply), the XOR of the plaintext byte, one lookup and
// one XOR.
constexpr std::uint64_t kByteBitsLow = 0x7F7F7F7F7F7F7F7Full;

constexpr bool RegisterShiftCommutesWithIp() {
    for (unsigned k = 0; k < 64; ++k)
        if (InitialPermutation((1ull << k) << 8) != ((InitialPermutation(1ull << k) >> 1) & kByteBitsLow)) return false;
    for (unsigned k = 0; k < 8; ++k)
        if ((InitialPermutation(1ull << k) & kByteBitsLow) != 0) return false;
    return true;
}
static_assert(RegisterShiftCommutesWithIp(), "the register shift does not commute with IP as assumed");

// E(IP(c)) for each byte c that enters the register, untagged. 4 KiB.
struct Cfb8Entry {
    std::uint64_t l, r;
};
constexpr std::array<Cfb8Entry, 256> MakeCfb8Entries() {
    std::array<Cfb8Entry, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        const ExpandedBlock e = ExpandBlock(InitialPermutation(c), 0);
        t[c] = {e.l, e.r};
    }
    return t;
}
alignas(64) constexpr std::array<Cfb8Entry, 256> kCfb8Entries = MakeCfb8Entries();

// The first byte of the DES output, IP^-1 of the pre-output z: the lowest bit of each byte of
// z's two halves (R16, then L16), which in the expanded form sit at bits 4, 20, 36 and 52 of each.
// One multiply gathers them: with R16's bits moved down by one, every bit meets its own term of
// the multiplier in the top byte, and no other pair of bits and terms reaches it.
constexpr std::uint64_t kLowNibbleBits = 0x0010001000100010ull;
constexpr std::uint64_t kGather = (1ull << 53) | (1ull << 39) | (1ull << 25) | (1ull << 11);
constexpr std::uint8_t FirstOutputByte(ExpandedBlock z) noexcept {
    return static_cast<std::uint8_t>((((z.r & kLowNibbleBits) | ((z.l & kLowNibbleBits) >> 1)) * kGather) >> 56);
}

constexpr bool FirstOutputByteIsRight() {
    for (unsigned bits = 0; bits < 256; ++bits) {  // every value of the eight bits it reads
        ExpandedBlock z{kSlotTags, kSlotTags};
        for (unsigned i = 0; i < 4; ++i) {
            if ((bits >> i) & 1) z.l |= 1ull << (4 + 16 * i);
            if ((bits >> (4 + i)) & 1) z.r |= 1ull << (4 + 16 * i);
        }
        if (FirstOutputByte(z) != static_cast<std::uint8_t>(FinalPermutation(CompressBlock(z)) >> 56)) return false;
    }
    return true;
}
static_assert(FirstOutputByteIsRight(), "the key byte's gather disagrees with IP^-1");

// One byte a DES call, on the register kept as described above.
template <unsigned S>
void Cfb8Encrypt(const ScalarPlan& plan, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                 Block& chain) noexcept {
    if (bytes == 0) return;
    const RoundTables tables = LoadRoundTables();
    std::uint64_t y = InitialPermutation(LoadBE64(chain.data()));
    ExpandedBlock next = ExpandBlock(y);
    for (std::size_t i = 0; i < bytes; ++i) {
        const ExpandedBlock z = StageRounds<S>(next, plan, tables);
        // The shifted register, E of it and its tags, ready before the rounds end.
        const std::uint64_t shifted = (y >> 1) & kByteBitsLow;
        const ExpandedBlock ahead = ExpandBlock(shifted);
        const auto c = static_cast<std::uint8_t>(in[i] ^ FirstOutputByte(z));
        out[i] = c;
        const Cfb8Entry& e = kCfb8Entries[c];
        next = {ahead.l ^ e.l, ahead.r ^ e.r};
        y = shifted | InitialPermutation(c);
    }
    StoreBE64(chain.data(), FinalPermutation(y));
}

}  // namespace

void SerialRun(Keys keys, Mode mode, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
               Block& chain) noexcept {
    if (keys.Whitened()) return WhitenedSerialRun(keys, mode, in, out, blocks, chain);
    const ScalarPlan plan = ScalarPlanOf(keys, false);
    return keys.Stages() == 1 ? SerialRunOf<1>(plan, mode, in, out, blocks, chain)
                              : SerialRunOf<3>(plan, mode, in, out, blocks, chain);
}

void Cfb8EncryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, Block& chain) noexcept {
    if (keys.Whitened()) {
        WhitenedCfb8EncryptRun(keys, in, out, bytes, chain);
        return;
    }
    const ScalarPlan plan = ScalarPlanOf(keys, false);
    if (keys.Stages() == 1) Cfb8Encrypt<1>(plan, in, out, bytes, chain);
    else Cfb8Encrypt<3>(plan, in, out, bytes, chain);
}

}  // namespace Des::core::internal
