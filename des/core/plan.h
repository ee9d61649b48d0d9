// SPDX-License-Identifier: MIT
// Inside the core: the shape of each cipher, and the round keys of a run, stage by stage, for the
// scalar and the bitsliced engines. DES is one stage of sixteen rounds; TDEA three, which run back
// to back in the round domain: IP^-1 of one stage and IP of the next cancel, so the pre-output
// R16 L16 of a stage is the next stage's input L R as it stands. DESX is DES between two whitening
// XORs.
#pragma once

#include <array>
#include <cstdint>

#include "des/core/cipher_core.h"
#include "des/engine/bitslice/engines.h"
#include "des/engine/engine.h"

namespace Des::core::internal {

using RoundKeyWords = std::array<std::uint64_t, 16>;

// A cipher as the runs are compiled for it: its stages of sixteen rounds, and whether whitening
// XORs stand before and after them. Each run is one template per shape, so that a shape pays only
// for what it has.
template <unsigned Stages, bool Whitened>
struct Shape {
    static constexpr unsigned stages = Stages;
    static constexpr bool whitened = Whitened;
};
using DesShape = Shape<1, false>;
using TdeaShape = Shape<3, false>;
using DesxShape = Shape<1, true>;

// Calls run(shape) with the shape of `keys`' cipher.
template <class Run>
inline decltype(auto) WithShape(Keys keys, Run&& run) noexcept {
    if (keys.Whitened()) return run(DesxShape{});
    if (keys.Stages() == 1) return run(DesShape{});
    return run(TdeaShape{});
}

// The scalar engine's round keys of each stage, in the order they run, and the whitening XORed
// into the block before the first stage and after the last (0 where the cipher has none).
struct ScalarPlan {
    std::array<const RoundKeyWords*, 3> stage;
    std::uint64_t before = 0, after = 0;
};

// Encryption: E(K1) D(K2) E(K3); decryption: D(K3) E(K2) D(K1). One stage for DES and DESX, whose
// decryption takes the whitening the other way round.
inline ScalarPlan ScalarPlanOf(Keys keys, bool decrypt) noexcept {
    if (keys.Stages() == 1) {
        const KeySchedule& k = keys.Stage(0);
        const std::uint64_t pre = keys.PreWhitening(), post = keys.PostWhitening();
        return {{decrypt ? &k.decrypt : &k.encrypt, nullptr, nullptr}, decrypt ? post : pre, decrypt ? pre : post};
    }
    if (!decrypt) return {{&keys.Stage(0).encrypt, &keys.Stage(1).decrypt, &keys.Stage(2).encrypt}};
    return {{&keys.Stage(2).decrypt, &keys.Stage(1).encrypt, &keys.Stage(0).decrypt}};
}

// A block as it enters the first stage and as it leaves the last, with the shape's whitening.
template <class P>
inline std::uint64_t WhitenedIn(std::uint64_t block, const ScalarPlan& plan) noexcept {
    if constexpr (P::whitened) return block ^ plan.before;
    return block;
}
template <class P>
inline std::uint64_t WhitenedOut(std::uint64_t block, const ScalarPlan& plan) noexcept {
    if constexpr (P::whitened) return block ^ plan.after;
    return block;
}

// The rounds of S stages on a tagged round-domain block; returns the last pre-output.
template <unsigned S>
inline detail::ExpandedBlock StageRounds(detail::ExpandedBlock b, const ScalarPlan& p,
                                         const detail::RoundTables& t) noexcept {
#pragma GCC unroll 3
    for (unsigned s = 0; s < S; ++s) b = detail::Rounds(b, *p.stage[s], t);
    return b;
}

// The same on two independent blocks, their chains interleaved.
template <unsigned S>
inline void StageRounds2(detail::ExpandedBlock& b0, detail::ExpandedBlock& b1, const ScalarPlan& p,
                         const detail::RoundTables& t) noexcept {
#pragma GCC unroll 3
    for (unsigned s = 0; s < S; ++s) detail::Rounds2(b0, b1, *p.stage[s], t);
}

// The bitsliced masks of each stage, in the same order; builds a schedule's masks on first use.
inline detail::bitslice::SlicedKeys SlicedPlanOf(Keys keys, bool decrypt) noexcept {
    detail::bitslice::SlicedKeys plan{};
    plan.stages = keys.Stages();
    for (unsigned s = 0; s < plan.stages; ++s) {
        // Stage s of the plan: the schedule it takes, and whether it deciphers.
        const unsigned schedule = decrypt ? plan.stages - 1 - s : s;
        const bool deciphers = decrypt == (s % 2 == 0);
        KeySchedule& ks = keys.Stage(schedule);
        if (!ks.sliced_ready) detail::BuildSlicedKeys(ks);
        plan.first[s] = deciphers ? ks.sliced.data() + 15 * 48 : ks.sliced.data();
        plan.step[s] = deciphers ? -48 : 48;
    }
    return plan;
}

}  // namespace Des::core::internal
