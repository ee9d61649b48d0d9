// SPDX-License-Identifier: MIT
// The README's example of the passphrase API: a file that
//   openssl enc -des-ede3-cbc -pbkdf2 -pass env:PASSPHRASE -in message.txt -out message.enc
// wrote, decrypted to standard output:
//   PASSPHRASE=... passphrase_example message.enc
// Built and run as a test against a file openssl writes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "des/passphrase.h"

int main(int argc, char** argv) {
    const char* passphrase = std::getenv("PASSPHRASE");
    if (argc != 2 || passphrase == nullptr) {
        std::fprintf(stderr, "usage: PASSPHRASE=... passphrase_example FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        // "Salted__" and the salt, then the ciphertext under the key and IV that PBKDF2-HMAC-SHA256
        // with 10000 rounds (openssl's -pbkdf2) derives from the passphrase and the salt.
        const Des::SecureBytes plain =
            Des::DecryptSalted("des-ede3-cbc", Des::Derivation::Pbkdf2(Des::Digest::Sha256, 10000),
                               std::string_view(passphrase), file);
        std::fwrite(plain.data(), 1, plain.size(), stdout);
        return 0;
    } catch (const Des::Error& e) {  // a wrong passphrase: ErrorCode::BadPadding, most of the time
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}
