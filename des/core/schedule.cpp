// SPDX-License-Identifier: MIT
// Key schedules: one DES schedule from 8 key bytes (with its byte-per-bit form for the component, or
// without), and the one or three of a Schedule.
#include <cstring>
#include <utility>

#include "des/core/cipher_core.h"
#include "des/core/wipe.h"
#include "des/engine/engine_select.h"
#include "des/engine/engine_tables.h"
#include "des/engine/key_schedule.h"

namespace Des::core {

using namespace detail;

namespace {

// Wipes the previous key's bitsliced masks now, not at the next bitsliced run, which may never
// come; true where the AVX2 schedule is the path's. The AVX2 paths take the AVX2 schedule, the
// others the portable one: a test run per path covers both, and the choice depends on the path
// only, never on the key.
bool StartKeySchedule(KeySchedule& ks) noexcept {
    if (ks.sliced_ready) SecureWipe(ks.sliced);
    ks.sliced_ready = false;
#ifdef DES_KEY_SCHEDULE_AVX2
    const EnginePath path = ActiveEnginePath();
    return path == EnginePath::Avx2 || path == EnginePath::Avx512;
#else
    return false;
#endif
}

#ifndef DES_KEY_SCHEDULE_PLANES
void StoreKeyWord(KeySchedule& ks, unsigned n, std::uint64_t subkey) noexcept {
    ks.encrypt[n] = ks.decrypt[15 - n] = ExpandedKeyWord(subkey);
}
#endif

}  // namespace

void BuildKeySchedule(const std::uint8_t* key, KeySchedule& ks) noexcept {
    if (StartKeySchedule(ks)) {
#ifdef DES_KEY_SCHEDULE_AVX2
        KeyWordsAvx2(key, ks);
#endif
        return;
    }
#ifdef DES_KEY_SCHEDULE_PLANES
    KeyWordsPlanes(PermutedChoice1(key), ks);
#else
    ForEachSubkey(PermutedChoice1(key), [&ks](unsigned n, std::uint64_t subkey) { StoreKeyWord(ks, n, subkey); });
#endif
}

void BuildKeySchedule(const std::uint8_t* key, KeySchedule& ks, const KeyBits& bits) noexcept {
    if (StartKeySchedule(ks)) {
#ifdef DES_KEY_SCHEDULE_AVX2
        KeyScheduleAvx2(key, bits.subkeys, bits.c, bits.d, ks);
#endif
        return;
    }
    const std::uint64_t cd = PermutedChoice1(key);
#if defined(DES_KEY_BITS_SHUFFLE) && defined(DES_KEY_SCHEDULE_PLANES)
    // Byte shuffles give the entries for less than the planes' moves do; the choice depends on
    // the CPU only. The planes then clear the registers of both.
    if (KeyBitsShuffleAvailable()) {
        KeyBitsShuffle(key, bits.subkeys, bits.c, bits.d);
        KeyWordsPlanes(cd, ks);
        return;
    }
#endif
    UnpackBits(bits.c, cd >> 28);
    UnpackBits(bits.d, cd);
#ifdef DES_KEY_SCHEDULE_PLANES
    KeySchedulePlanes(cd, bits.subkeys, ks);
#else
    ForEachSubkey(cd, [&](unsigned n, std::uint64_t subkey) {
        // Six bytes of the subkey, each unpacked to eight bit entries: exactly the 48 of Kn.
        for (unsigned i = 0; i < 6; ++i) {
            const std::uint64_t unpacked = BitsOfByte(static_cast<std::uint8_t>(subkey >> (40 - 8 * i)));
            std::memcpy(bits.subkeys[n].data() + 8 * i, &unpacked, 8);
        }
        StoreKeyWord(ks, n, subkey);
    });
#endif
}

Schedule::Schedule(Schedule&& other) noexcept
    : ks_(other.ks_), stages_(other.stages_), whitened_(other.whitened_), pre_(other.pre_), post_(other.post_) {
    other.Wipe();
}

Schedule& Schedule::operator=(Schedule&& other) noexcept {
    if (this != &other) {
        ks_ = other.ks_;
        stages_ = other.stages_;
        whitened_ = other.whitened_;
        pre_ = other.pre_;
        post_ = other.post_;
        other.Wipe();
    }
    return *this;
}

bool Schedule::Load(Cipher cipher, std::span<const std::uint8_t> key) noexcept {
    if (key.size() != KeyBytes(cipher)) {
        Wipe();
        return false;
    }
    // Each schedule built wipes its own old bitsliced masks; the rest of it is overwritten.
    BuildKeySchedule(key.data(), ks_[0]);
    whitened_ = cipher == Cipher::Desx;
    pre_ = whitened_ ? LoadBE64(key.data() + 8) : 0;
    post_ = whitened_ ? LoadBE64(key.data() + 16) : 0;
    if (cipher == Cipher::Des || cipher == Cipher::Desx) {
        // A TDEA key before this one leaves nothing in the stages a single DES does not use.
        if (stages_ == 3) {
            SecureWipe(ks_[1]);
            SecureWipe(ks_[2]);
        }
        stages_ = 1;
        return true;
    }
    BuildKeySchedule(key.data() + 8, ks_[1]);
    // Keying option 2 takes K3 = K1.
    BuildKeySchedule(key.data() + (cipher == Cipher::Tdea3 ? 16 : 0), ks_[2]);
    stages_ = 3;
    return true;
}

// The whole object, padding included: nothing of a key stays behind.
void Schedule::Wipe() noexcept { SecureWipe(static_cast<void*>(this), sizeof *this); }

}  // namespace Des::core
