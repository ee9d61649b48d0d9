// SPDX-License-Identifier: MIT
// What a command line asks for, parsed and checked once (command_line/cipher_plan.h): the run
// builds its data path from this alone and parses nothing again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "des/cipher.h"
#include "tools/vdes/files/progress_bar.h"
#include "tools/vdes/formats/openssl_passphrase.h"
#include "tools/vdes/secrets/key_source.h"

namespace Vdes {

enum class Operation { Encrypt, Decrypt, Mac };

// CFB and OFB: a ciphertext may end anywhere when there is no padding.
inline bool StreamMode(Des::Mode mode) {
    return mode == Des::Mode::Cfb64 || mode == Des::Mode::Cfb8 || mode == Des::Mode::Ofb || mode == Des::Mode::Ofb8;
}

// How the ciphertext is written and read: raw bytes, the component's six-bit text, or base64 as
// openssl enc -a writes it (in lines of 64, or -A: on one line).
enum class TextForm { Raw, SixBit, Base64, Base64OneLine };

// --pass: a passphrase through a derivation instead of a key and IV.
struct PassphrasePlan {
    SecretSource source;
    // The derivations to try: one when --kdf and --md name it (or when encrypting), otherwise
    // those openssl users have, each tried once against the padding of the last block.
    std::vector<Derivation> candidates;
    // The ciphers to try, each under every derivation: one when --cipher names it (or when
    // encrypting), otherwise des-ede3, des-ede and des, found by the padding as the derivation is.
    std::vector<Des::Algorithm> ciphers{Des::Algorithm::Des};
    int iterations = DefaultPbkdf2Iterations;
    std::optional<SaltBytes> salt;  // --salt-hex
    // --iv-hex: the IV given, only the key derived (openssl enc -pass ... -iv).
    std::optional<Des::Block> iv;
    // openssl's "Salted__" header before the ciphertext; --no-header and pbes1-md5 (Java's) keep
    // the salt apart.
    bool header = true;

    // Whether decrypting asks the padding which cipher and derivation made the file.
    bool Searches() const { return candidates.size() > 1 || ciphers.size() > 1; }
};

// mac --alg: the CBC-MAC under the cipher, or the retail MAC (ISO/IEC 9797-1 MAC algorithm 3,
// ANSI X9.19: single DES with K, the last block through K' and K again).
enum class MacAlgorithm { Cbc, Retail };

struct MacPlan {
    MacAlgorithm algorithm = MacAlgorithm::Cbc;
    int bits = 64;
    std::optional<std::vector<std::uint8_t>> expected;  // --expect: bits / 8 bytes
};

// The input and output, or many files at once.
struct FilesPlan {
    std::string in = "-";
    std::string out = "-";
    std::vector<std::string> files;  // FILE...
    std::string suffix = ".des";
    bool force = false;
};

struct CipherPlan {
    Operation operation = Operation::Encrypt;
    // --cipher, or des when nothing names another: a --key-hex key's length does (KeyPlan), and
    // when decrypting with --pass the file's padding may (PassphrasePlan::ciphers).
    Des::Algorithm algorithm = Des::Algorithm::Des;
    Des::Mode mode = Des::Mode::Cbc;
    Des::Padding padding = Des::Padding::Pkcs7;
    TextForm text = TextForm::Raw;
    KeyPlan key;                          // when there is no passphrase
    std::optional<PassphrasePlan> pass;
    std::optional<Des::Block> iv;         // none for ECB, under --pass and with iv_prefix
    // --iv-prefix: the IV is the ciphertext's first 8 bytes, a fresh random one when encrypting.
    bool iv_prefix = false;
    MacPlan mac;
    FilesPlan files;
    bool quiet = false;
    ProgressChoice progress = ProgressChoice::Auto;

    bool Encrypt() const { return operation == Operation::Encrypt; }
    bool Decrypt() const { return operation == Operation::Decrypt; }
    bool IsMac() const { return operation == Operation::Mac; }
    // CFB and OFB without padding: the ciphertext ends where the plaintext ends.
    bool EndsAnywhere() const { return padding == Des::Padding::None && StreamMode(mode); }
};

struct CodecPlan {
    bool decode = false;
    bool quiet = false;
    ProgressChoice progress = ProgressChoice::Auto;
    std::string in = "-";
    std::string out = "-";
};

}  // namespace Vdes
