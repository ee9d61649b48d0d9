// SPDX-License-Identifier: MIT
// Inside the core: the round keys of a run, stage by stage, for the scalar and the bitsliced
// engines. DES is one stage of sixteen rounds; TDEA three, which run back to back in the round
// domain: IP^-1 of one stage and IP of the next cancel, so the pre-output R16 L16 of a stage is
// the next stage's input L R as it stands.
#pragma once

#include <array>
#include <cstdint>

#include "des/core/cipher_core.h"
#include "des/engine/bitslice/engines.h"
#include "des/engine/engine.h"

namespace Des::core::internal {

using RoundKeyWords = std::array<std::uint64_t, 16>;

// The scalar engine's round keys of each stage, in the order they run.
struct ScalarPlan {
    std::array<const RoundKeyWords*, 3> stage;
};

// Encryption: E(K1) D(K2) E(K3); decryption: D(K3) E(K2) D(K1). One stage for DES.
inline ScalarPlan ScalarPlanOf(Keys keys, bool decrypt) noexcept {
    if (keys.Stages() == 1) {
        const KeySchedule& k = keys.Stage(0);
        return {{decrypt ? &k.decrypt : &k.encrypt, nullptr, nullptr}};
    }
    if (!decrypt) return {{&keys.Stage(0).encrypt, &keys.Stage(1).decrypt, &keys.Stage(2).encrypt}};
    return {{&keys.Stage(2).decrypt, &keys.Stage(1).encrypt, &keys.Stage(0).decrypt}};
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
