// SPDX-License-Identifier: MIT
// The modes of a whitened cipher (DESX: DES_K(x ^ pre) ^ post), one block at a time on the scalar
// engine (the bitsliced engines have no whitening). Kept apart from the runs of DES and TDEA
// (serial_runs.cpp, parallel_runs.cpp), which stay as they are compiled for them.
#include "des/core/plan.h"
#include "des/core/runs.h"

namespace Des::core::internal {

using namespace detail;

namespace {

// The whitened cipher on one block, as loaded (a big-endian word).
struct WhitenedBlockCipher {
    ScalarPlan plan;
    RoundTables tables;

    std::uint64_t operator()(std::uint64_t x) const noexcept {
        const ExpandedBlock y = Tagged(InitialPermutationExpanded(WhitenedIn<DesxShape>(x, plan)));
        return WhitenedOut<DesxShape>(FinalPermutationExpanded(StageRounds<1>(y, plan, tables)), plan);
    }
};

// `r` is the mode's register: the last ciphertext block (CBC, CFB-64) or output block (OFB).
template <Mode M>
void Serial(const WhitenedBlockCipher& e, Block& chain, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) noexcept {
    std::uint64_t r = LoadBE64(chain.data());
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::uint64_t x = LoadBE64(in + 8 * i);
        std::uint64_t y;
        if constexpr (M == Mode::Cbc) {
            y = r = e(x ^ r);
        } else if constexpr (M == Mode::Cfb64) {
            y = r = x ^ e(r);
        } else {
            r = e(r);
            y = x ^ r;
        }
        StoreBE64(out + 8 * i, y);
    }
    StoreBE64(chain.data(), r);
}

}  // namespace

void WhitenedSerialRun(Keys keys, Mode mode, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                       Block& chain) noexcept {
    const WhitenedBlockCipher e{ScalarPlanOf(keys, false), LoadRoundTables()};
    switch (mode) {
    case Mode::Cbc: return Serial<Mode::Cbc>(e, chain, in, out, blocks);
    case Mode::Cfb64: return Serial<Mode::Cfb64>(e, chain, in, out, blocks);
    default: return Serial<Mode::Ofb>(e, chain, in, out, blocks);
    }
}

void WhitenedParallelRun(Keys keys, Job job, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                         Block& chain) noexcept {
    const bool decrypt = job == Job::EcbDecrypt || job == Job::CbcDecrypt;
    const WhitenedBlockCipher e{ScalarPlanOf(keys, decrypt), LoadRoundTables()};
    std::uint64_t prev = LoadBE64(chain.data());
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::uint64_t x = LoadBE64(in + 8 * i);
        std::uint64_t y;
        switch (job) {
        case Job::CbcDecrypt: y = e(x) ^ prev; break;
        case Job::CfbDecrypt: y = e(prev) ^ x; break;
        default: y = e(x); break;  // ECB
        }
        StoreBE64(out + 8 * i, y);
        prev = x;
    }
    if (job == Job::CbcDecrypt || job == Job::CfbDecrypt) StoreBE64(chain.data(), prev);
}

void WhitenedCfb8DecryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                            Block& chain) noexcept {
    const WhitenedBlockCipher e{ScalarPlanOf(keys, false), LoadRoundTables()};
    std::uint64_t reg = LoadBE64(chain.data());
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t c = in[i];
        out[i] = static_cast<std::uint8_t>(c ^ (e(reg) >> 56));
        reg = (reg << 8) | c;
    }
    StoreBE64(chain.data(), reg);
}

void WhitenedCfb8EncryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                            Block& chain) noexcept {
    const WhitenedBlockCipher e{ScalarPlanOf(keys, false), LoadRoundTables()};
    std::uint64_t reg = LoadBE64(chain.data());
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto c = static_cast<std::uint8_t>(in[i] ^ (e(reg) >> 56));
        out[i] = c;
        reg = (reg << 8) | c;
    }
    StoreBE64(chain.data(), reg);
}

}  // namespace Des::core::internal
