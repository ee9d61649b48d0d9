// SPDX-License-Identifier: MIT
// Encrypts "Now is the time for all " in ECB under the key 0123456789abcdef and prints the
// ciphertext in hex.
#include <des/des.h>

#include <cstdio>
#include <cstring>

int main() {
    const std::uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const char text[] = "Now is the time for all ";

    Des::TDES des(nullptr);
    des.SetCipherMode(Des::ECB);
    if (des.InitialiseByte(key, 8) != Des::OK) return 1;
    for (std::size_t at = 0; at + 8 <= std::strlen(text); at += 8) {
        Des::TBlock in{}, out{};
        std::memcpy(in.data(), text + at, 8);
        if (des.EncryptBlock(in, out) != Des::OK) return 1;
        for (const std::uint8_t byte : out) std::printf("%02x", byte);
    }
    std::printf("\n");
    return 0;
}
