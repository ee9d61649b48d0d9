// SPDX-License-Identifier: MIT
// The independent side of the cipher API's tests: OpenSSL's libcrypto by cipher name (its legacy
// provider loaded, for single DES), without padding, and the paddings written out by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "des/cipher.h"

namespace ApiTest {

using Bytes = std::vector<std::uint8_t>;

// `data` through OpenSSL's cipher of `spec` (as OpenSSL names it; des-ede-cfb8, which OpenSSL
// lacks, as des-ede3-cfb8 with K3 = K1), with no padding: any length in CFB and OFB.
Bytes OpenSsl(Des::CipherSpec spec, Des::Direction direction, const Bytes& key, const Bytes& iv, const Bytes& data);

// `message` with `padding` appended as the standards write it; the random bytes of iso10126 and
// mcrypt as zeros (compare with MaskRandomPadding).
Bytes PadByHand(Des::Padding padding, const Bytes& message);
// Whether the padding holds random bytes (iso10126, mcrypt): its ciphertexts differ each time.
bool RandomPadding(Des::Padding padding);
// Zeros the random bytes of an iso10126- or mcrypt-padded text, as PadByHand writes them.
void MaskRandomPadding(Des::Padding padding, Bytes& padded);

Bytes RandomBytes(std::uint64_t seed, std::size_t n);

// A result of the cipher's vector forms (wiped when freed) as a plain vector, to compare.
inline Bytes AsBytes(const Des::SecureBytes& b) { return {b.begin(), b.end()}; }

}  // namespace ApiTest
