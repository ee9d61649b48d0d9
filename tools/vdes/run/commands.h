// The commands of vdes, each on the public API of the component like any application.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vdes/files/progress_bar.h"
#include "tools/vdes/secrets/key_source.h"

namespace Vdes {

enum class CipherOperation { Encrypt, Decrypt, Mac };

// The options of encrypt, decrypt and mac that pick a data format of other tools.
struct FormatOptions {
    std::optional<std::string> padding;    // --padding; none given: pkcs7, or none under --pass in CFB/OFB
    std::optional<std::string> pass_source;  // --pass: a passphrase, through openssl's derivation
    std::optional<std::string> kdf;        // --kdf pbkdf2|sha256|md5
    std::optional<int> iterations;         // --iter, for pbkdf2 (10000 when not given)
    std::optional<std::string> salt_hex;   // --salt-hex
    bool base64 = false;                   // -a/--base64
    int mac_bits = 64;                     // --bits
    std::vector<std::string> files;        // FILE...
    std::string suffix = ".des";           // --suffix
};

struct CipherOptions {
    CipherOperation operation = CipherOperation::Encrypt;
    std::string mode = "cbc";
    KeyOptions key;
    std::optional<std::string> iv_text;
    std::optional<std::string> iv_hex;
    bool text = false;   // the ciphertext as six-bit text
    bool force = false;  // raw ciphertext may go to a terminal
    bool quiet = false;
    ProgressChoice progress = ProgressChoice::Auto;
    std::string in = "-";
    std::string out = "-";
    std::optional<std::string> expect;  // mac only
    FormatOptions formats;              // padding, passphrase, base64, MAC width, many files
};

struct CodecOptions {
    bool decode = false;
    bool quiet = false;
    ProgressChoice progress = ProgressChoice::Auto;
    std::string in = "-";
    std::string out = "-";
};

// Each returns the exit code, or throws Failure.
int RunCipher(const CipherOptions& options);
int RunCodec(const CodecOptions& options);
int RunKcv(const KeyOptions& key);
int RunVersion();

}  // namespace Vdes
