// SPDX-License-Identifier: MIT
// The independent side of the front-end tests: PKCS#7 padding with 8-byte blocks and OpenSSL's
// libcrypto in the four modes, with one chain that runs across calls like the component's.
#pragma once

#include <openssl/des.h>

#include <cstdint>
#include <string>
#include <vector>

#include "des/des.h"

namespace FrontEndTest {

using Bytes = std::vector<std::uint8_t>;

inline const Des::TBlock kKey{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
inline const Des::TBlock kIV{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
inline constexpr Des::TCipherMode kModes[] = {Des::CBC, Des::ECB, Des::CFB, Des::OFB};

Bytes Pkcs7Pad(const Bytes& data);

// OpenSSL's chain under kKey from kIV (or the key and IV given); each call continues the chain.
class OpenSsl {
public:
    explicit OpenSsl(Des::TCipherMode mode, const Des::TBlock& key = kKey, const Des::TBlock& iv = kIV);
    Bytes Encrypt(const Bytes& data) { return Run(data, DES_ENCRYPT); }
    Bytes Decrypt(const Bytes& data) { return Run(data, DES_DECRYPT); }
    // The chaining register after the calls so far.
    Des::TBlock Register() const;

private:
    Bytes Run(const Bytes& data, int enc);
    Des::TCipherMode mode_;
    DES_key_schedule ks_{};
    DES_cblock iv_{};
};

// A component keyed with kKey, in `mode`, with kIV loaded.
void Prepare(Des::TDES& des, Des::TCipherMode mode, Des::TStringMode string_mode = Des::smNormal);

inline std::string AsString(const Bytes& b) { return {b.begin(), b.end()}; }
inline Bytes AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace FrontEndTest
