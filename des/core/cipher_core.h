// SPDX-License-Identifier: MIT
// The cipher core: the DES family (DES, Triple DES (TDEA), DESX) as key schedules, single blocks, and
// the modes ECB, CBC, CFB-64, CFB-8 and OFB over byte spans, on every engine path. Internal: never installed, and no
// public header includes it. The component TDES and the C++ cipher API are faces on it.
//
//   Des::core::Schedule keys;
//   keys.Load(Des::core::Cipher::Tdea3, key24);        // false for a key of another length
//   Des::core::Block chain = iv;                       // the mode's 8-byte register
//   Des::core::Run(keys, Des::core::Mode::Cbc, Des::core::Direction::Encrypt, plain, cipher, chain);
//   // cipher holds the CBC ciphertext; chain is its last block, ready for the next run
//
// Offers:
// - Cipher: each cipher of the family is a policy of stages and keys, which the runs follow:
//     Des    one stage of sixteen rounds, 8 key bytes;
//     Tdea2  three stages (NIST SP 800-67: encrypt with K1, decrypt with K2, encrypt with K3),
//            16 key bytes K1 K2 with K3 = K1 (keying option 2);
//     Tdea3  the same from 24 bytes K1 K2 K3 (keying option 1; three equal keys are option 3,
//            which equals DES);
//     Desx   DES-XEX3 (RSA's DESX, OpenSSL's desx-cbc): one stage between two whitening XORs,
//            E(P) = DES_K(P ^ K_pre) ^ K_post, from 24 bytes K, K_pre, K_post. Its runs take the
//            scalar engine on every path.
// - Schedule: the keys of one cipher: one DES key schedule or three, and the whitening blocks.
//   Parity bits are ignored and no key is refused, weak keys included. Wipe() clears it; the
//   destructor and moves wipe too.
// - Keys: what a run ciphers with, made implicitly from a Schedule or from one bare DES
//   detail::KeySchedule (the component's). Runs take it by value; it points, and copies the
//   whitening blocks.
// - EncryptBlock / DecryptBlock: one 8-byte block, no mode (in == out allowed).
// - Run: `in.size()` bytes of a mode from `in` to `out` (same size; they may be the same bytes,
//   but must not overlap otherwise), advancing `chain` (unused by ECB):
//     ECB, CBC, CFB-64, OFB: whole blocks only (in.size() a multiple of 8);
//     CFB-8: any number of bytes;
//   and the register afterwards is the mode's: the last ciphertext block (CBC, CFB-64), the last
//   DES output (OFB), the last 8 bytes of IV || ciphertext (CFB-8). A run split anywhere a mode
//   allows gives the same bytes and register as one run. Lengths are the caller's to check: a
//   length the mode does not allow is a precondition broken, not an error.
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

enum class Cipher : std::uint8_t { Des, Tdea2, Tdea3, Desx };

// The key length of `cipher`, in bytes.
constexpr std::size_t KeyBytes(Cipher cipher) noexcept {
    switch (cipher) {
    case Cipher::Des: return 8;
    case Cipher::Tdea2: return 16;
    case Cipher::Tdea3:
    case Cipher::Desx: break;
    }
    return 24;
}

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
void BuildKeySchedule(const std::uint8_t* key, KeySchedule& ks) noexcept;
void BuildKeySchedule(const std::uint8_t* key, KeySchedule& ks, const KeyBits& bits) noexcept;

class Schedule {
public:
    Schedule() noexcept = default;
    ~Schedule() { Wipe(); }
    Schedule(const Schedule& other) noexcept = default;
    Schedule& operator=(const Schedule& other) noexcept = default;
    // The source is wiped.
    Schedule(Schedule&& other) noexcept;
    Schedule& operator=(Schedule&& other) noexcept;

    // The keys of `cipher` from key.size() == KeyBytes(cipher) bytes. Any other length returns
    // false and leaves the schedule wiped (no key).
    bool Load(Cipher cipher, std::span<const std::uint8_t> key) noexcept;
    void Wipe() noexcept;

    bool Loaded() const noexcept { return stages_ != 0; }
    // 1 for DES and DESX, 3 for TDEA (also when the three keys are equal); 0 with no key.
    unsigned Stages() const noexcept { return stages_; }

private:
    friend class Keys;
    std::array<KeySchedule, 3> ks_{};
    unsigned stages_ = 0;
    // DESX's whitening blocks as big-endian words (0 and unused for the others).
    bool whitened_ = false;
    std::uint64_t pre_ = 0, post_ = 0;
};

class Keys {
public:
    Keys(Schedule& s) noexcept  // NOLINT
        : stage_{&s.ks_[0], &s.ks_[1], &s.ks_[2]}, stages_(s.stages_), whitened_(s.whitened_), pre_(s.pre_),
          post_(s.post_) {}
    Keys(KeySchedule& des) noexcept : stage_{&des, nullptr, nullptr}, stages_(1) {}  // NOLINT

    unsigned Stages() const noexcept { return stages_; }
    KeySchedule& Stage(unsigned i) const noexcept { return *stage_[i]; }
    // DESX: the whitening XORed into the DES input (pre) and output (post) of encryption.
    bool Whitened() const noexcept { return whitened_; }
    std::uint64_t PreWhitening() const noexcept { return pre_; }
    std::uint64_t PostWhitening() const noexcept { return post_; }

private:
    std::array<KeySchedule*, 3> stage_;
    unsigned stages_;
    bool whitened_ = false;
    std::uint64_t pre_ = 0, post_ = 0;
};

void EncryptBlock(Keys keys, const std::uint8_t* in, std::uint8_t* out) noexcept;
void DecryptBlock(Keys keys, const std::uint8_t* in, std::uint8_t* out) noexcept;

void Run(Keys keys, Mode mode, Direction direction, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
         Block& chain) noexcept;

}  // namespace Des::core
