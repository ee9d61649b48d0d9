// SPDX-License-Identifier: MIT
// Derives a Triple DES key and IV from a passphrase by PBKDF2-HMAC-SHA1 (RFC 6070's first vector:
// "password", "salt", one round) and prints the first 20 bytes in hex.
#include <des/passphrase.h>

#include <cstdio>

int main() {
    const Des::DerivedKey derived = Des::DeriveKey(Des::Derivation::Pbkdf2(Des::Digest::Sha1, 1), "password", "salt",
                                                   Des::Algorithm::DesEde3);
    for (std::size_t i = 0; i < 20; ++i) std::printf("%02x", derived.Key()[i]);
    std::printf("\n");
    return 0;
}
