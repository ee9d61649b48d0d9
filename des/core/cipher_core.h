// SPDX-License-Identifier: MIT
// The cipher core: DES and Triple DES (TDEA) key schedules, single blocks, and the modes ECB, CBC,
// CFB-64, CFB-8 and OFB over byte spans, on every engine path. Internal: never installed, and no
// public header includes it. The component TDES and the C++ cipher API are faces on it.
//
//   Des::core::Schedule keys;
//   keys.Load(key24);                                  // 8, 16 or 24 bytes: DES, TDEA 2 or 3 keys
//   Des::core::Block chain = iv;                       // the mode's 8-byte register
//   Des::core::Run(keys, Des::core::Mode::Cbc, Des::core::Direction::Encrypt, plain, cipher, chain);
//   // cipher holds the CBC ciphertext; chain is its last block, ready for the next run
//
// Offers:
// - Schedule: one DES key schedule (8 key bytes) or three (TDEA, NIST SP 800-67: encrypt with K1,
//   decrypt with K2, encrypt with K3; 24 bytes are keying option 1, 16 bytes option 2 with
//   K3 = K1; three equal keys are option 3, which equals DES). Parity bits are ignored and no key
//   is refused, weak keys included. Wipe() clears it; the destructor and moves wipe too.
// - Keys: what a run ciphers with, made implicitly from a Schedule or from one bare DES
//   detail::KeySchedule (the component's). Runs take it by value; it only points.
// - EncryptBlock / DecryptBlock: one 8-byte block, no mode (in == out allowed).
// - Run: `in.size()` bytes of a mode from `in` to `out` (same size; they may be the same bytes,
//   but must not overlap otherwise), advancing `chain` (unused by ECB):
//     ECB, CBC, CFB-64, OFB: whole blocks only (in.size() a multiple of 8);
//     CFB-8: any number of bytes;
//   and the register afterwards is the mode's: the last ciphertext block (CBC, CFB-64), the last
//   DES output (OFB), the last 8 bytes of IV || ciphertext (CFB-8). A run split anywhere a mode
//   allows gives the same bytes and register as one run. Lengths are the caller's to check: a
//   length the mode does not allow is a precondition broken, not an error.
// - RunTrace: what the component needs for its work areas, from the whole-block modes. For a
//   single-DES key: the last DES call's IP-domain input and pre-output (R16 L16); for TDEA keys
//   both are 0. The last input and output block (read before an in-place run overwrites it), as
//   big-endian words. A CFB-8 run, and an empty one, return an empty trace.
// Preconditions (not checked): the Schedule is loaded; `in` and `out` have the same size, whole
// blocks except for CFB-8.
//
// Threads: a Schedule serves one thread at a time (its bitsliced form is built on first use);
// everything else is shared constant tables. Constant time: as the engine in force (des/des.h):
// the bitsliced engines are, the table-driven scalar engine is not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "des/engine/engine.h"

namespace Des::core {

using Block = std::array<std::uint8_t, 8>;
using detail::KeySchedule;

enum class Mode : std::uint8_t { Ecb, Cbc, Cfb64, Cfb8, Ofb };
enum class Direction : std::uint8_t { Encrypt, Decrypt };

// Whether `mode` takes only whole 8-byte blocks (all but CFB-8).
constexpr bool WholeBlocksOnly(Mode mode) noexcept { return mode != Mode::Cfb8; }

// The byte-per-bit form of a DES key schedule that the component keeps in its work areas: C and D
// after PC-1, and the subkeys K1..K16, one byte per bit.
struct KeyBits {
    std::array<std::array<std::uint8_t, 48>, 16>& subkeys;
    std::array<std::uint8_t, 28>& c;
    std::array<std::uint8_t, 28>& d;
};

// Builds one DES key schedule from 8 key bytes (parity ignored), in constant time, and `bits` too
// where given. The bitsliced form is left to be built on first use.
void BuildKeySchedule(const std::uint8_t* key, KeySchedule& ks, const KeyBits* bits = nullptr) noexcept;

class Schedule {
public:
    Schedule() noexcept = default;
    ~Schedule() { Wipe(); }
    Schedule(const Schedule& other) noexcept = default;
    Schedule& operator=(const Schedule& other) noexcept = default;
    // The source is wiped.
    Schedule(Schedule&& other) noexcept;
    Schedule& operator=(Schedule&& other) noexcept;

    // 8 bytes: DES; 16: TDEA K1 K2 with K3 = K1; 24: TDEA K1 K2 K3. Any other length returns
    // false and leaves the schedule wiped (no key).
    bool Load(std::span<const std::uint8_t> key) noexcept;
    void Wipe() noexcept;

    bool Loaded() const noexcept { return stages_ != 0; }
    // 1 for DES, 3 for TDEA (also when the three keys are equal); 0 with no key.
    unsigned Stages() const noexcept { return stages_; }

private:
    friend class Keys;
    std::array<KeySchedule, 3> ks_{};
    unsigned stages_ = 0;
};

class Keys {
public:
    Keys(Schedule& s) noexcept : stage_{&s.ks_[0], &s.ks_[1], &s.ks_[2]}, stages_(s.stages_) {}  // NOLINT
    Keys(KeySchedule& des) noexcept : stage_{&des, nullptr, nullptr}, stages_(1) {}               // NOLINT

    unsigned Stages() const noexcept { return stages_; }
    KeySchedule& Stage(unsigned i) const noexcept { return *stage_[i]; }

private:
    std::array<KeySchedule*, 3> stage_;
    unsigned stages_;
};

void EncryptBlock(Keys keys, const std::uint8_t* in, std::uint8_t* out) noexcept;
void DecryptBlock(Keys keys, const std::uint8_t* in, std::uint8_t* out) noexcept;

struct RunTrace {
    std::uint64_t ip_input = 0, pre_output = 0;
    std::uint64_t last_in = 0, last_out = 0;
};

RunTrace Run(Keys keys, Mode mode, Direction direction, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
             Block& chain) noexcept;

}  // namespace Des::core
