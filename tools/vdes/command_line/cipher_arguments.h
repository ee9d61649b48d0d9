// SPDX-License-Identifier: MIT
// The options of encrypt, decrypt and mac as the command line gives them, before they are
// parsed into a plan (cipher_plan.h): each is set up once, with its help, by AddCipherOptions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vdes/run/plan.h"

namespace CLI {
class App;
}

namespace Vdes {

struct CipherArguments {
    std::optional<std::string> cipher;  // none: des, unless the key or the file names another
    std::optional<std::string> mode;    // none: the one --cipher names, else cbc
    std::string mac_algorithm = "cbc";  // mac --alg
    std::optional<std::string> padding;
    std::optional<std::string> key_source;       // -k
    std::optional<std::string> key_hex_source;   // --key-hex
    std::optional<std::string> key_text_source;  // --key-text
    std::optional<std::string> iv_text;
    std::optional<std::string> iv_hex;
    bool iv_prefix = false;  // --iv-prefix
    std::optional<std::string> pass_source;
    std::optional<std::string> kdf;
    std::optional<std::string> md;
    std::optional<int> iterations;
    std::optional<std::string> salt_hex;
    bool no_header = false;  // --no-header
    bool six_bit = false;   // -t
    bool base64 = false;    // -a
    bool one_line = false;  // -A
    std::optional<std::string> expect;
    std::optional<int> mac_bits;  // none: 64, or those of --expect
    bool force = false;
    bool quiet = false;
    std::string in = "-";
    std::string out = "-";
    std::vector<std::string> files;
    std::string suffix = ".des";
};

// Adds the options of `operation` to its command, bound to `arguments`.
void AddCipherOptions(CLI::App& command, Operation operation, CipherArguments& arguments);

// Adds --cipher.
void AddCipherChoice(CLI::App& command, std::optional<std::string>& cipher);

// Adds -k, --key-hex and --key-text, of which one may be given.
void AddKeyOptions(CLI::App& command, std::optional<std::string>& folded, std::optional<std::string>& hex,
                   std::optional<std::string>& text);

}  // namespace Vdes
