// SPDX-License-Identifier: MIT
// Inside the cipher API: its enumerations as the core's, the checks every object makes on its
// key and IV, and the wipe at the end of every call that handles a key or a message.
#pragma once

#include <span>
#include <string>

#include "des/cipher.h"
#include "des/core/cipher_core.h"
#include "des/core/wipe.h"

namespace Des::api {

// At the top of a public call: when it returns (or throws), the stack below its frame, where the
// calls it made left their frames (the scalar engine's blocks and round keys, the key schedule's
// work: within 1 KiB for a run and some 4.3 KiB for a key, measured with g++ and clang), is wiped,
// and the vector registers cleared. The deeper frames of the bitsliced runs and of CFB-8's scalar
// decryption are wiped by the core itself (core/parallel_runs.cpp).
using RunWipedOnExit = detail::StackWipedOnExit<1024>;
using KeyWipedOnExit = detail::StackWipedOnExit<8192>;

inline core::Mode CoreMode(Mode mode) noexcept {
    switch (mode) {
    case Mode::Ecb: return core::Mode::Ecb;
    case Mode::Cbc: return core::Mode::Cbc;
    case Mode::Cfb64: return core::Mode::Cfb64;
    case Mode::Cfb8: return core::Mode::Cfb8;
    case Mode::Ofb: break;
    case Mode::Ofb8: break;  // run by the cipher API itself (cipher.cpp), never by the core
    }
    return core::Mode::Ofb;
}

inline core::Direction CoreDirection(Direction direction) noexcept {
    return direction == Direction::Encrypt ? core::Direction::Encrypt : core::Direction::Decrypt;
}

inline std::span<const std::uint8_t> Span(ByteView v) noexcept { return {v.data(), v.size()}; }

inline core::Cipher CoreCipher(Algorithm algorithm) noexcept {
    switch (algorithm) {
    case Algorithm::Des: return core::Cipher::Des;
    case Algorithm::DesEde: return core::Cipher::Tdea2;
    case Algorithm::DesEde3: return core::Cipher::Tdea3;
    case Algorithm::Desx: break;
    }
    return core::Cipher::Desx;
}

// Loads `key` into `keys` when it has the cipher's length; ErrorCode::KeyLength otherwise.
inline void LoadKey(core::Schedule& keys, Algorithm algorithm, ByteView key, const char* what = "") {
    const std::size_t wanted = KeyLength(algorithm);
    if (key.size() != wanted || !keys.Load(CoreCipher(algorithm), Span(key)))
        throw Error(ErrorCode::KeyLength, std::string(what) + std::string(Name(algorithm)) +
                                              (wanted == 8 ? " takes an " : " takes a ") + std::to_string(wanted) + "-byte key, not " +
                                              std::to_string(key.size()) + " bytes");
}

}  // namespace Des::api
