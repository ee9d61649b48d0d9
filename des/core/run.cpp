// SPDX-License-Identifier: MIT
// The core's entry points: single blocks, and Run, which sends each mode and direction to its
// family of runs.
#include "des/core/plan.h"
#include "des/core/runs.h"

namespace Des::core {

using namespace detail;
using namespace internal;

namespace {

template <class P>
void CryptBlockOf(const ScalarPlan& plan, const std::uint8_t* in, std::uint8_t* out) noexcept {
    const RoundTables tables = LoadRoundTables();
    const ExpandedBlock y = Tagged(InitialPermutationExpanded(WhitenedIn<P>(LoadBE64(in), plan)));
    StoreBE64(out, WhitenedOut<P>(FinalPermutationExpanded(StageRounds<P::stages>(y, plan, tables)), plan));
}

void CryptBlock(Keys keys, bool decrypt, const std::uint8_t* in, std::uint8_t* out) noexcept {
    const ScalarPlan plan = ScalarPlanOf(keys, decrypt);
    WithShape(keys, [&](auto shape) { CryptBlockOf<decltype(shape)>(plan, in, out); });
}

}  // namespace

void EncryptBlock(Keys keys, const std::uint8_t* in, std::uint8_t* out) noexcept { CryptBlock(keys, false, in, out); }
void DecryptBlock(Keys keys, const std::uint8_t* in, std::uint8_t* out) noexcept { CryptBlock(keys, true, in, out); }

void Run(Keys keys, Mode mode, Direction direction, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
         Block& chain) noexcept {
    const bool decrypt = direction == Direction::Decrypt;
    if (mode == Mode::Cfb8) {
        if (decrypt) Cfb8DecryptRun(keys, in.data(), out.data(), in.size(), chain);
        else Cfb8EncryptRun(keys, in.data(), out.data(), in.size(), chain);
        return;
    }
    const std::size_t blocks = in.size() / 8;
    if (blocks == 0) return;
    switch (mode) {
    case Mode::Ecb:
        return ParallelRun(keys, decrypt ? Job::EcbDecrypt : Job::EcbEncrypt, in.data(), out.data(), blocks, chain);
    case Mode::Cbc:
        if (decrypt) return ParallelRun(keys, Job::CbcDecrypt, in.data(), out.data(), blocks, chain);
        return SerialRun(keys, Mode::Cbc, in.data(), out.data(), blocks, chain);
    case Mode::Cfb64:
        if (decrypt) return ParallelRun(keys, Job::CfbDecrypt, in.data(), out.data(), blocks, chain);
        return SerialRun(keys, Mode::Cfb64, in.data(), out.data(), blocks, chain);
    case Mode::Ofb:
    case Mode::Cfb8:  // handled above
        break;
    }
    // OFB decryption is OFB encryption.
    return SerialRun(keys, Mode::Ofb, in.data(), out.data(), blocks, chain);
}

}  // namespace Des::core
