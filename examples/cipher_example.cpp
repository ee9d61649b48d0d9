// SPDX-License-Identifier: MIT
// The README's example of the cipher API: a buffer encrypted with Triple DES in CBC with PKCS#7
// and decrypted again, and a retail MAC verified. Built and run as a test, so the README's code
// stays true.
#include <cstdio>
#include <string>
#include <vector>

#include "des/cipher.h"

int main() {
    try {
        const std::vector<std::uint8_t> key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,   // K1
                                               0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,   // K2
                                               0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};  // K3
        const std::vector<std::uint8_t> iv = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

        // Encrypt a buffer: as `openssl enc -des-ede3-cbc -K ... -iv ...` does.
        Des::Cipher enc("des-ede3-cbc", Des::Direction::Encrypt, Des::Padding::Pkcs7, key, iv);
        const std::string message = "Now is the time for all ";
        std::vector<std::uint8_t> ct(enc.FinishSize(message.size()));  // 32: a whole block of padding
        ct.resize(enc.Finish(message, ct));

        // Decrypt it; a wrong key, IV or mode would throw Des::Error (ErrorCode::BadPadding).
        Des::Cipher dec("des-ede3-cbc", Des::Direction::Decrypt, Des::Padding::Pkcs7, key, iv);
        const Des::SecureBytes pt = dec.Finish(ct);  // wiped when freed

        // Verify a retail MAC (ISO/IEC 9797-1 algorithm 3, ANSI X9.19), cut to 32 bits.
        const std::vector<std::uint8_t> mac_key(key.begin(), key.begin() + 16);  // K, K'
        Des::Mac mac = Des::Mac::Retail(Des::Padding::Zero, mac_key, {}, 32);  // no IV; 32 bits
        mac.Update(message);
        const std::uint8_t tag[4] = {0xA1, 0xC7, 0x2E, 0x74};
        const bool good = mac.Verify(tag);

        std::printf("ciphertext");
        for (std::uint8_t b : ct) std::printf(" %02X", b);
        std::printf("\nplaintext  %s\nretail MAC %s\n", std::string(pt.begin(), pt.end()).c_str(),
                    good ? "verified" : "does not match");
        return std::string(pt.begin(), pt.end()) == message && good && ct[0] == 0x20 ? 0 : 1;
    } catch (const Des::Error& e) {  // the API's one error rule
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
