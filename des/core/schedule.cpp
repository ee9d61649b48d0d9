// SPDX-License-Identifier: MIT
// Key schedules: one DES schedule from 8 key bytes, and the one or three of a Schedule.
#include <utility>

#include "des/core/cipher_core.h"
#include "des/core/wipe.h"
#include "des/engine/engine_select.h"
#include "des/engine/engine_tables.h"
#include "des/engine/key_schedule.h"

namespace Des::core {

using namespace detail;

void BuildKeySchedule(const std::uint8_t* key, KeySchedule& ks) noexcept {
    // The previous key's bitsliced masks go now, not at the next bitsliced run, which may never come.
    if (ks.sliced_ready) SecureWipe(ks.sliced);
    ks.sliced_ready = false;
    // The AVX2 paths take the AVX2 schedule, the others this portable one, as the component's
    // key loading does: a test run per path covers both, and the choice depends on the path only.
#ifdef DES_KEY_SCHEDULE_AVX2
    if (const EnginePath path = ActiveEnginePath(); path == EnginePath::Avx2 || path == EnginePath::Avx512) {
        KeyWordsAvx2(key, ks);
        return;
    }
#endif
    const std::uint64_t cd = PermutedChoice1(key);
    constexpr std::uint32_t mask28 = (1u << 28) - 1;
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28), d = static_cast<std::uint32_t>(cd) & mask28;
    const auto rotate = [](std::uint32_t half, unsigned n) { return ((half << n) | (half >> (28 - n))) & mask28; };
    // Two rounds at a time, round n in the high lane and n + 1 in the low one (see kPC2CPairGroups):
    // shifts and masks only, so the time does not depend on the key.
#pragma GCC unroll 8
    for (unsigned n = 0; n < 16; n += 2) {
        const std::uint32_t c0 = rotate(c, SHIFTS[n]), d0 = rotate(d, SHIFTS[n]);
        c = rotate(c0, SHIFTS[n + 1]);
        d = rotate(d0, SHIFTS[n + 1]);
        const std::uint64_t kc = ApplyShiftGroups<kPC2CPairGroups>((static_cast<std::uint64_t>(c0) << 32) | c);
        const std::uint64_t kd = ApplyShiftGroups<kPC2DPairGroups>((static_cast<std::uint64_t>(d0) << 32) | d);
        constexpr std::uint64_t mask24 = (1u << 24) - 1;
        ks.encrypt[n] = ks.decrypt[15 - n] = ExpandedKeyWord(((kc >> 32) << 24) | (kd >> 32));
        ks.encrypt[n + 1] = ks.decrypt[14 - n] = ExpandedKeyWord(((kc & mask24) << 24) | (kd & mask24));
    }
}

Schedule::Schedule(Schedule&& other) noexcept : ks_(other.ks_), stages_(other.stages_) { other.Wipe(); }

Schedule& Schedule::operator=(Schedule&& other) noexcept {
    if (this != &other) {
        ks_ = other.ks_;
        stages_ = other.stages_;
        other.Wipe();
    }
    return *this;
}

bool Schedule::Load(std::span<const std::uint8_t> key) noexcept {
    const std::size_t bytes = key.size();
    if (bytes != 8 && bytes != 16 && bytes != 24) {
        Wipe();
        return false;
    }
    // Each schedule built wipes its own old bitsliced masks; the rest of it is overwritten.
    BuildKeySchedule(key.data(), ks_[0]);
    if (bytes == 8) {
        // A TDEA key before this one leaves nothing in the stages DES does not use.
        if (stages_ == 3) {
            SecureWipe(ks_[1]);
            SecureWipe(ks_[2]);
        }
        stages_ = 1;
        return true;
    }
    BuildKeySchedule(key.data() + 8, ks_[1]);
    // Keying option 2 takes K3 = K1.
    BuildKeySchedule(key.data() + (bytes == 24 ? 16 : 0), ks_[2]);
    stages_ = 3;
    return true;
}

// The whole object, padding included: nothing of a key stays behind.
void Schedule::Wipe() noexcept { SecureWipe(static_cast<void*>(this), sizeof *this); }

}  // namespace Des::core
