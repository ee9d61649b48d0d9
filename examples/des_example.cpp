// SPDX-License-Identifier: MIT
// Encrypts and decrypts a few blocks in CBC and prints the CBC-MAC of the chain.
#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "des/des.h"

int main() {
    Des::TDES sender(nullptr), receiver(nullptr);
    const std::string message = "Now is the time for all ";
    for (Des::TDES* des : {&sender, &receiver}) {
        des->InitialiseByte(std::vector<std::uint8_t>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, 8);
        des->LoadIVByte(std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF}, 8);
    }
    std::string back;
    std::printf("plaintext:  %s\nciphertext: ", message.c_str());
    for (std::size_t i = 0; i < message.size(); i += 8) {
        Des::TBlock block, cipher, plain;
        std::copy_n(message.begin() + static_cast<long>(i), 8, block.begin());
        sender.EncryptBlock(block, cipher);
        receiver.DecryptBlock(cipher, plain);
        for (const auto b : cipher) std::printf("%02x", b);
        back.append(plain.begin(), plain.end());
    }
    std::string sender_mac, receiver_mac;
    sender.CBCMACString(sender_mac);
    receiver.CBCMACString(receiver_mac);
    std::printf("\ndecrypted:  %s\nCBC-MAC:    %s (receiver: %s)\n", back.c_str(), sender_mac.c_str(), receiver_mac.c_str());
    return back == message && sender_mac == receiver_mac ? 0 : 1;
}
