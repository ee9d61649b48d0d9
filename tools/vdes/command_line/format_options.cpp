#include "tools/vdes/command_line/format_options.h"

#include <CLI/CLI.hpp>

#include "tools/vdes/run/commands.h"

namespace Vdes {

void AddFormatOptions(CLI::App& command, CipherOperation operation, FormatOptions& options) {
    if (operation == CipherOperation::Mac) {
        command.add_option("--padding", options.padding,
                           "pkcs7 (the default: p bytes of value p), zero (ANSI X9.9, ISO/IEC 9797-1 method 1) or "
                           "iso7816 (0x80 then zeros, method 2)")
            ->type_name("SCHEME");
        command.add_option("--bits", options.mac_bits, "print (and --expect) the leftmost N bits: 16 to 64, a multiple of 8")
            ->type_name("N");
        return;
    }
    const bool encrypt = operation == CipherOperation::Encrypt;
    command.add_option("--padding", options.padding,
                       encrypt ? "pad the last block with pkcs7 (the default), none, zero, x923, iso7816 or iso10126"
                               : "the padding to check and remove: pkcs7 (the default), none, zero, x923, iso7816 or "
                                 "iso10126")
        ->type_name("SCHEME");
    command.add_option("--pass", options.pass_source,
                       encrypt ? "read a passphrase from SOURCE and write openssl's passphrase format (as openssl enc "
                                 "-pass); instead of a key and IV"
                               : "read a passphrase from SOURCE and read openssl's passphrase format (\"Salted__\" "
                                 "and a salt first); instead of a key and IV")
        ->type_name("SOURCE");
    command.add_option("--kdf", options.kdf,
                       encrypt ? "derive key and IV from the passphrase with pbkdf2 (the default), sha256 or md5 (openssl "
                                 "-pbkdf2, -md sha256, -md md5)"
                               : "the derivation of --pass: pbkdf2, sha256 or md5; found by the padding when left out "
                                 "(ecb, cbc)")
        ->type_name("KDF");
    command.add_option("--iter", options.iterations, "PBKDF2 iterations (default 10000, as openssl enc's -iter)")->type_name("N");
    command.add_option("--salt-hex", options.salt_hex,
                       encrypt ? "use this salt (16 hex digits) instead of a random one: for reproducible output only"
                               : "the salt of a file without a \"Salted__\" header (made with openssl enc -S)")
        ->type_name("HEX");
    command.add_flag("-a,--base64", options.base64,
                     encrypt ? "write the ciphertext as base64, 64 characters a line (openssl enc -a)"
                             : "read the ciphertext as base64, with or without line breaks (openssl enc -a, -a -A)");
    command.add_option("FILE", options.files,
                       encrypt ? "encrypt each FILE into FILE.des (instead of -i and -o)"
                               : "decrypt each FILE.des into FILE (instead of -i; -o for a single FILE)")
        ->type_name("");
    command.add_option("--suffix", options.suffix, "the suffix FILE... outputs get or lose (default .des)")->type_name("SUF");
}

}  // namespace Vdes
