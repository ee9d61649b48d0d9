// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/cipher_arguments.h"

#include <CLI/CLI.hpp>

namespace Vdes {

void AddKeyOptions(CLI::App& command, std::optional<std::string>& folded, std::optional<std::string>& hex,
                   std::optional<std::string>& text) {
    auto* k = command.add_option("-k,--key", folded,
                                 "read the key text from SOURCE: any length, folded onto 8 bytes by XOR (des only)")
                  ->type_name("SOURCE");
    auto* h = command.add_option("--key-hex", hex,
                                 "read the key as hex digits from SOURCE: 16 for des, 32 for des-ede and the retail MAC, "
                                 "48 for des-ede3; instead of --key")
                  ->type_name("SOURCE");
    auto* t = command.add_option("--key-text", text,
                                 "read a text key from SOURCE and take its first 8 bytes (16, 24 for Triple DES), "
                                 "zero-padded when shorter, as crypto-js, PHP's openssl_encrypt and Java's DESKeySpec; "
                                 "instead of --key")
                  ->type_name("SOURCE");
    k->excludes(h)->excludes(t);
    h->excludes(t);
}

void AddCipherChoice(CLI::App& command, std::optional<std::string>& cipher) {
    command.add_option("--cipher", cipher,
                       "des, des-ede (Triple DES with two keys, K1 K2 K1) or des-ede3 (three keys), or openssl's name "
                       "of a cipher and mode (des3, des-ede3-cbc, des-cfb8), which sets the mode too; when left out, "
                       "the length of a --key-hex key names it (16, 32 or 48 digits), or when decrypting with --pass "
                       "the file's padding, else des")
        ->type_name("CIPHER");
}

void AddCipherOptions(CLI::App& command, Operation operation, CipherArguments& arguments) {
    const bool encrypt = operation == Operation::Encrypt;
    const bool mac = operation == Operation::Mac;
    command.add_option("-i,--in", arguments.in, "input file, - for standard input (the default)")->type_name("IN");
    if (!mac) command.add_option("-o,--out", arguments.out, "output file, - for standard output (the default)")->type_name("OUT");
    AddCipherChoice(command, arguments.cipher);
    command.add_option("-m,--mode", arguments.mode,
                       mac ? "cbc, the only mode of a CBC-MAC"
                           : "cbc (the default, unless --cipher names a mode), ecb, cfb, cfb8, ofb or ofb8 (8-bit OFB, as PHP mcrypt's ofb)")
        ->type_name("MODE");
    AddKeyOptions(command, arguments.key_source, arguments.key_hex_source, arguments.key_text_source);
    auto* iv = command.add_option("--iv", arguments.iv_text, "IV as text, folded onto 8 bytes (an IV is not secret)")
                   ->type_name("TEXT");
    auto* iv_hex = command
                       .add_option("--iv-hex", arguments.iv_hex,
                                   mac ? "IV as 16 hex digits; instead of --iv (--alg retail: zero unless given)"
                                       : "IV as 16 hex digits; instead of --iv; with --pass, the IV instead of the "
                                         "derived one (openssl enc -pass ... -iv)")
                       ->type_name("HEX");
    iv->excludes(iv_hex);
    if (!mac)
        command.add_flag("--iv-prefix", arguments.iv_prefix,
                         encrypt ? "write a fresh random IV before the ciphertext (IV then ciphertext, as PHP, .NET and "
                                   "Java code and mcrypt --bare store it; after the --pass header, inside -a's base64); "
                                   "instead of --iv and --iv-hex"
                                 : "take the IV from the first 8 bytes of the ciphertext (after the --pass header, inside "
                                   "-a's base64); instead of --iv and --iv-hex");
    command.add_flag("-q,--quiet", arguments.quiet,
                     mac ? "no progress line, no warnings, no MAC mismatch notice" : "no progress line, no warnings");

    if (mac) {
        command.add_option("--alg", arguments.mac_algorithm,
                           "cbc (the default: the CBC-MAC under --cipher) or retail (ISO/IEC 9797-1 MAC algorithm 3, ANSI "
                           "X9.19: single DES with a 32-digit --key-hex K K'; by default with X9.19's zero padding and "
                           "zero IV)")
            ->type_name("ALG");
        command.add_option("--expect", arguments.expect,
                           "compare with this MAC (4 to 16 hex digits, which give --bits when it is not given): exit 0 if "
                           "equal, 1 if not")
            ->type_name("HEX");
        command.add_option("--padding", arguments.padding,
                           "pkcs7 (the default for cbc: p bytes of value p), zero (the default for retail: ANSI X9.9 "
                           "and X9.19, ISO/IEC 9797-1 method 1) or iso7816 (0x80 then zeros, method 2)")
            ->type_name("SCHEME");
        command.add_option("--bits", arguments.mac_bits,
                           "print (and --expect) the leftmost N bits: 16 to 64, a multiple of 8 (default 64, or the "
                           "length of --expect)")
            ->type_name("N");
        command.add_option("FILE", arguments.files,
                           "print the MAC of each FILE, a line each: the MAC, two spaces, the name (as sha256sum "
                           "prints; instead of -i)")
            ->type_name("");
        command.add_flag("-f,--force", arguments.force, "follow a symbolic link FILE (yours or root's)");
        return;
    }
    command.add_flag("-t,--text", arguments.six_bit,
                     encrypt ? "write the ciphertext as six-bit text instead of raw bytes"
                             : "read the ciphertext as six-bit text instead of raw bytes");
    command.add_flag("-f,--force", arguments.force,
                     encrypt ? "write raw ciphertext even to a terminal; replace the file a symbolic link OUT (yours or "
                               "root's) points to; follow a symbolic link FILE (yours or root's); write in place a file "
                               "that has other links; overwrite the existing output of a FILE"
                             : "replace the file a symbolic link OUT (yours or root's) points to; follow a symbolic link "
                               "FILE (yours or root's); write in place a file that has other links; overwrite the "
                               "existing output of a FILE");
    command.add_option("--padding", arguments.padding,
                       encrypt ? "pad the last block with pkcs7 (the default), none, zero, x923, iso7816, iso10126, "
                                 "mcrypt (the mcrypt tool's) or space (Crypt::CBC's, for text: trailing spaces are lost)"
                               : "the padding to check and remove: pkcs7 (the default), none, zero, x923, iso7816, "
                                 "iso10126, mcrypt or space (x923, iso10126 and mcrypt: the count alone is checked)")
        ->type_name("SCHEME");
    command.add_option("--pass", arguments.pass_source,
                       encrypt ? "read a passphrase from SOURCE and write openssl's passphrase format (as openssl enc "
                                 "-pass); instead of a key and IV"
                               : "read a passphrase from SOURCE and read openssl's passphrase format (\"Salted__\" "
                                 "and a salt first); instead of a key and IV")
        ->type_name("SOURCE");
    command.add_option("--kdf", arguments.kdf,
                       encrypt ? "derive key and IV from the passphrase with pbkdf2 (the default), evp (openssl's "
                                 "EVP_BytesToKey, without -pbkdf2), pbes1-md5 or pbes1-sha1 (PKCS#5 PBES1: Java's "
                                 "PBEWithMD5AndDES, PBEWithSHA1AndDES) or pkcs12 (PKCS#12's, SHA-1: openssl pkcs8 -v1 "
                                 "PBE-SHA1-3DES) or java-3des (Java's PBEWithMD5AndTripleDES, --cipher des-ede3); these write no header: give --salt-hex and --iter; md5 and "
                                 "sha256 stand for evp with that digest"
                               : "the derivation of --pass: pbkdf2, evp, pbes1-md5, pbes1-sha1, pkcs12 or java-3des (md5, sha256: evp with that "
                                 "digest); "
                                 "found by the padding when left out (ecb, cbc)")
        ->type_name("KDF");
    command.add_option("--md", arguments.md,
                       encrypt ? "the digest of the derivation: sha256 (the default), md5, sha1 or sha512 (openssl enc -md)"
                               : "the digest of the derivation: md5, sha1, sha256 or sha512 (openssl enc -md); found by "
                                 "the padding when left out")
        ->type_name("MD");
    command.add_option("--iter", arguments.iterations,
                       "iterations of pbkdf2 (default 10000, as openssl enc's -iter) or of pbes1-md5")
        ->type_name("N");
    command.add_option("--salt-hex", arguments.salt_hex,
                       encrypt ? "use this salt (16 hex digits; 1 to 64 bytes for pbkdf2 with --no-header) instead of "
                                 "a random one: for reproducible output, and for pbes1-md5"
                               : "the salt of a file without a \"Salted__\" header (made with openssl enc -S, by "
                                 "pbes1-md5, or read with --no-header: 1 to 64 bytes for pbkdf2)")
        ->type_name("HEX");
    command.add_flag("--no-header", arguments.no_header,
                     encrypt ? "write the ciphertext alone, without \"Salted__\" and the salt (as openssl enc -S, "
                               ".NET and Java programs store it); needs --salt-hex"
                             : "read the ciphertext alone, without \"Salted__\" and the salt; needs --salt-hex");
    command.add_flag("-a,--base64", arguments.base64,
                     encrypt ? "write the ciphertext as base64, 64 characters a line (openssl enc -a)"
                             : "read the ciphertext as base64, with or without line breaks (openssl enc -a, -a -A)");
    command.add_flag("-A", arguments.one_line,
                     encrypt ? "with -a: base64 on one line, without a line break (openssl enc -a -A)"
                             : "with -a: base64 on one line (read as -a reads it)");
    command.add_option("FILE", arguments.files,
                       encrypt ? "encrypt each FILE into FILE.des (instead of -i and -o)"
                               : "decrypt each FILE.des into FILE (instead of -i; -o for a single FILE)")
        ->type_name("");
    command.add_option("--suffix", arguments.suffix, "the suffix FILE... outputs get or lose (default .des)")->type_name("SUF");
}

}  // namespace Vdes
