// SPDX-License-Identifier: MIT
// The example of the README: a string encrypted by one party and decrypted by another, with the
// CBC-MAC both sides read. Built and run as a test, so the README's code stays true.
#include <cstdio>
#include <string>

#include "des/des.h"

int main() {
    Des::TDES sender(nullptr), receiver(nullptr);
    for (Des::TDES* des : {&sender, &receiver}) {
        des->InitialiseString("my secret");  // key text of any length, folded onto 8 bytes
        des->LoadIVString("12345678");        // CBC, the default mode, needs an IV
    }

    std::string cipher, plain, sent_mac, received_mac;
    if (sender.EncryptString("attack at dawn", cipher) != Des::OK) return 1;  // StringMode smEncode: text
    sender.CBCMACString(sent_mac);
    if (receiver.DecryptString(cipher, plain) != Des::OK) return 1;
    receiver.CBCMACString(received_mac);

    std::printf("ciphertext %s\nplaintext  %s\nCBC-MAC    %s (receiver: %s)\n", cipher.c_str(), plain.c_str(),
                sent_mac.c_str(), received_mac.c_str());
    sender.Burn();  // wipe key and chaining state (the destructor does so too)
    receiver.Burn();
    return plain == "attack at dawn" && sent_mac == received_mac ? 0 : 1;
}
