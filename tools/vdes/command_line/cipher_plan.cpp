// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/cipher_plan.h"

#include <strings.h>

#include "des/cipher.h"
#include "des/text_fold.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/formats/mac_width.h"
#include "tools/vdes/formats/passphrase_file.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw Failure(ExitUsage, message); }

// A name typed in any case.
bool Is(const std::string& typed, const char* name) { return strcasecmp(typed.c_str(), name) == 0; }

// The library's names: its message for an unknown one, after the option's.
Des::Mode ModeNamed(const std::string& name) {
    try {
        return Des::ModeNamed(name);
    } catch (const Des::Error& error) {
        Refuse(std::string("-m: ") + error.what());
    }
}

Des::Padding PaddingNamed(const std::string& name) {
    try {
        return Des::PaddingNamed(name);
    } catch (const Des::Error& error) {
        Refuse(error.what());
    }
}

Des::Block HexBlock(const char* option, const std::string& hex) {
    Des::Block block{};
    if (!ParseHexBlock(hex, block)) Refuse(std::string(option) + ": '" + hex + "' is not 16 hex digits");
    return block;
}

Digest DigestNamed(const std::string& name) {
    for (const Digest digest : {Digest::Md5, Digest::Sha1, Digest::Sha256, Digest::Sha512})
        if (Is(name, DigestName(digest))) return digest;
    Refuse("unknown --md '" + name + "': use md5, sha1, sha256 or sha512");
}

// --kdf: the derivation, and the digest that its name carries (md5 and sha256 are EVP with them).
std::pair<Kdf, std::optional<Digest>> KdfNamed(const std::string& name) {
    if (Is(name, "pbkdf2")) return {Kdf::Pbkdf2, std::nullopt};
    if (Is(name, "evp")) return {Kdf::Evp, std::nullopt};
    if (Is(name, "md5")) return {Kdf::Evp, Digest::Md5};
    if (Is(name, "sha256")) return {Kdf::Evp, Digest::Sha256};
    if (Is(name, "pbes1-md5")) return {Kdf::Pbes1, Digest::Md5};
    if (Is(name, "pbes1-sha1")) return {Kdf::Pbes1, Digest::Sha1};
    if (Is(name, "pkcs12")) return {Kdf::Pkcs12, Digest::Sha1};
    if (Is(name, "java-3des")) return {Kdf::JavaTripleDes, Digest::Md5};
    Refuse("unknown --kdf '" + name + "': use pbkdf2, evp, pbes1-md5, pbes1-sha1, pkcs12, java-3des, md5 or sha256");
}

// The derivations a decryption tries when --kdf or --md leaves it open: those openssl users have.
std::vector<Derivation> Candidates(std::optional<Kdf> kdf, std::optional<Digest> digest, bool encrypt) {
    if (kdf && digest) return {{*kdf, *digest}};
    if (encrypt || kdf == Kdf::Pbkdf2) return {{kdf.value_or(Kdf::Pbkdf2), digest.value_or(Digest::Sha256)}};
    if (digest) return {{Kdf::Evp, *digest}, {Kdf::Pbkdf2, *digest}};
    std::vector<Derivation> evp = {{Kdf::Evp, Digest::Md5}, {Kdf::Evp, Digest::Sha256}, {Kdf::Evp, Digest::Sha1}};
    if (!kdf) evp.push_back({Kdf::Pbkdf2, Digest::Sha256});
    return evp;
}

// Whether the padding can tell the ciphers apart: one whose check covers more than its count.
// A count alone (iso10126, mcrypt) checks under a wrong key once in 32, too often for twelve keys.
// x923 can where the file has zeros before its count (HoldsToEveryPaddingByte); where it has other
// bytes, the search takes des and says so.
bool ShowsTheCipher(Des::Mode mode, Des::Padding padding) {
    return !StreamMode(mode) && Des::PaddingIsChecked(padding) && !ChecksItsCountOnly(padding);
}

PassphrasePlan MakePassphrasePlan(Operation operation, const CipherArguments& a, Des::Mode mode, Des::Padding padding,
                                  Des::Algorithm algorithm) {
    const bool decrypt = operation == Operation::Decrypt;
    if (a.key_source || a.key_hex_source || a.key_text_source || a.iv_text)
        Refuse("--pass derives the key and IV: give no --key, --key-hex, --key-text or --iv with it (--iv-hex gives the IV)");
    PassphrasePlan pass;
    pass.source = ParseSecretSource("--pass", *a.pass_source, SecretKind::Passphrase);
    std::optional<Kdf> kdf;
    std::optional<Digest> digest;
    if (a.kdf) std::tie(kdf, digest) = KdfNamed(*a.kdf);
    if (a.md) {
        const Digest named = DigestNamed(*a.md);
        if (digest && *digest != named) Refuse("--kdf " + *a.kdf + " takes no other --md than " + DigestName(*digest));
        digest = named;
    }
    if (a.iterations && *a.iterations < 1) Refuse("--iter must be 1 or more");
    if (a.iterations && kdf == Kdf::Evp) Refuse("--iter counts the iterations of pbkdf2, pbes1 or pkcs12, not of evp");
    pass.iterations = a.iterations.value_or(DefaultPbkdf2Iterations);
    if (a.iv_hex && mode != Des::Mode::Ecb) pass.iv = HexBlock("--iv-hex", *a.iv_hex);
    if (a.salt_hex) {
        // PBKDF2 and PKCS #12 take any salt (certtool writes 18 to 21 bytes, .NET any);
        // EVP_BytesToKey, PBES1 and the header take 8 bytes.
        const std::string& hex = *a.salt_hex;
        const std::size_t bytes = hex.size() / 2;
        SaltBytes salt(bytes);
        if (hex.size() % 2 != 0 || bytes < 1 || bytes > 64 || !ParseHex(hex, salt))
            Refuse("--salt-hex: '" + hex + "' is not 2 to 128 hex digits (1 to 64 bytes)");
        if (bytes != Des::kSaltSize && kdf != Kdf::Pbkdf2 && kdf != Kdf::Pkcs12)
            Refuse("--salt-hex: a salt of " + std::to_string(bytes) + " bytes is for --kdf pbkdf2 or pkcs12; " +
                   (kdf ? std::string(KdfName(*kdf)) : std::string("a derivation left open")) + " takes 8 (16 hex digits)");
        if (bytes != Des::kSaltSize && !a.no_header)
            Refuse("--salt-hex: a salt of " + std::to_string(bytes) + " bytes needs --no-header: a \"Salted__\" header "
                   "holds 8");
        pass.salt = std::move(salt);
    }
    if (a.no_header) {
        if (!a.salt_hex) Refuse("--no-header keeps the salt apart from the ciphertext: give it with --salt-hex");
        pass.header = false;
    }
    if (kdf == Kdf::Pbes1 || kdf == Kdf::Pkcs12 || kdf == Kdf::JavaTripleDes) {
        // Java and the PKCS #8 / #12 structures keep the salt and the count apart from the ciphertext.
        const std::string name = "--kdf " + *a.kdf;
        if (!a.salt_hex || !a.iterations) Refuse(name + " needs --salt-hex and --iter: its files hold neither");
        if (kdf == Kdf::Pbes1 && algorithm != Des::Algorithm::Des)
            Refuse(name + " derives a single DES key: it takes no --cipher " + *a.cipher);
        if (kdf == Kdf::JavaTripleDes && algorithm != Des::Algorithm::DesEde3)
            Refuse(name + " derives a three-key Triple DES key: give --cipher des-ede3");
        pass.header = false;
    }
    pass.candidates = Candidates(kdf, digest, operation == Operation::Encrypt);
    pass.ciphers = {algorithm};
    // With no --cipher, a decryption finds the cipher as it finds the derivation, where the
    // padding can tell; elsewhere des stays, as before (a warning says so).
    if (decrypt && !a.cipher && kdf != Kdf::Pbes1 && kdf != Kdf::Pkcs12 && kdf != Kdf::JavaTripleDes && ShowsTheCipher(mode, padding))
        pass.ciphers = {Des::Algorithm::DesEde3, Des::Algorithm::DesEde, Des::Algorithm::Des};
    if (decrypt && pass.candidates.size() > 1) {
        if (StreamMode(mode))
            Refuse("give --kdf and --md: openssl pads nothing in cfb and ofb, so the derivation cannot be found from the "
                   "padding");
        if (!Des::PaddingIsChecked(padding))
            Refuse("give --kdf and --md: with --padding " + std::string(Des::Name(padding)) +
                   " the derivation cannot be found from the padding");
    }
    return pass;
}

MacPlan MakeMacPlan(const CipherArguments& a) {
    MacPlan mac;
    if (Is(a.mac_algorithm, "retail"))
        mac.algorithm = MacAlgorithm::Retail;
    else if (!Is(a.mac_algorithm, "cbc"))
        Refuse("unknown --alg '" + a.mac_algorithm + "': use cbc or retail");
    // Without --bits, --expect gives the width: 4 to 16 hex digits, a MAC cut to whole bytes.
    if (!a.mac_bits && a.expect && !ExpectedWidth(*a.expect))
        Refuse("--expect: '" + *a.expect + "' is not a MAC of 4 to 16 hex digits (an even count: 16 to 64 bits)");
    mac.bits = a.mac_bits ? *a.mac_bits : a.expect ? *ExpectedWidth(*a.expect) : 64;
    CheckMacBits(mac.bits);
    if (a.expect) mac.expected = ParseExpectedMac(*a.expect, mac.bits);
    return mac;
}

FilesPlan MakeFilesPlan(const CipherArguments& a) {
    FilesPlan files{a.in, a.out, a.files, a.suffix, a.force};
    if (files.files.empty()) return files;
    if (a.in != "-") Refuse("give FILE... or -i, not both");
    if (a.out != "-" && a.files.size() > 1) Refuse("-o names one output: give one FILE with it");
    for (const std::string& file : a.files)
        if (file == "-") Refuse("FILE... are files: use -i - for standard input");
    CheckSuffix(a.suffix);
    return files;
}

TextForm TextFormOf(const CipherArguments& a) {
    if (a.base64 && a.six_bit) Refuse("--base64 and --text are two text forms: give one");
    if (a.one_line && !a.base64) Refuse("-A is a form of base64: give it with -a");
    if (a.base64) return a.one_line ? TextForm::Base64OneLine : TextForm::Base64;
    return a.six_bit ? TextForm::SixBit : TextForm::Raw;
}

}  // namespace

CipherChoice ParseCipherOption(const std::string& name) {
    Des::CipherSpec spec{};
    try {
        spec = Des::CipherNamed(name);
    } catch (const Des::Error& error) {
        Refuse(std::string("--cipher: ") + error.what());
    }
    // des-ede3-cbc names its mode; des, des-ede, des-ede3 and des3 leave it to -m, as they always have.
    const std::size_t dash = name.rfind('-');
    bool names_mode = dash != std::string::npos;
    if (names_mode) {
        try {
            (void)Des::ModeNamed(std::string_view(name).substr(dash + 1));
        } catch (const Des::Error&) {
            names_mode = false;
        }
    }
    return {spec.algorithm, names_mode ? std::optional(spec.mode) : std::nullopt};
}

KeyPlan MakeKeyPlan(const std::optional<std::string>& folded, const std::optional<std::string>& hex,
                    const std::optional<std::string>& text, std::optional<std::size_t> length) {
    KeyPlan key;
    // Only hex digits say how long the key is; a text key of a cipher not named is a DES key.
    key.length = length || hex ? length : std::optional<std::size_t>(8);
    if (folded) {
        if (key.length != 8u) Refuse("-k folds a key text onto one DES key of 8 bytes: give --key-hex or --key-text for this cipher");
        key.source = ParseSecretSource("--key", *folded, SecretKind::Key);
    }
    if (hex) {
        key.form = KeyForm::Hex;
        key.option = "--key-hex";
        key.source = ParseSecretSource("--key-hex", *hex, SecretKind::Key);
    }
    if (text) {
        key.form = KeyForm::Text;
        key.option = "--key-text";
        key.source = ParseSecretSource("--key-text", *text, SecretKind::Key);
    }
    return key;
}

CipherPlan MakeCipherPlan(Operation operation, const CipherArguments& a) {
    CipherPlan plan;
    plan.operation = operation;
    const std::optional<CipherChoice> named = a.cipher ? std::optional(ParseCipherOption(*a.cipher)) : std::nullopt;
    if (named) plan.algorithm = named->algorithm;
    const std::optional<Des::Mode> mode = a.mode ? std::optional(ModeNamed(*a.mode)) : std::nullopt;
    if (named && named->mode && mode && *named->mode != *mode)
        Refuse("--cipher " + *a.cipher + " names mode " + std::string(Des::Name(*named->mode)) + ", -m says " + *a.mode +
               ": give one of them");
    plan.mode = mode ? *mode : named && named->mode ? *named->mode : Des::Mode::Cbc;
    const bool mac = operation == Operation::Mac;
    if (mac && plan.mode != Des::Mode::Cbc) Refuse("mac works in mode cbc only");

    if (mac) plan.mac = MakeMacPlan(a);
    const bool retail = mac && plan.mac.algorithm == MacAlgorithm::Retail;

    // The padding: pkcs7 unless named, or none under --pass in CFB and OFB (as openssl), zero
    // for the retail MAC (as ANSI X9.19).
    plan.padding = a.padding                                ? PaddingNamed(*a.padding)
                   : a.pass_source && StreamMode(plan.mode) ? Des::Padding::None
                   : retail                                 ? Des::Padding::Zero
                                                            : Des::Padding::Pkcs7;
    if (mac && plan.padding != Des::Padding::Pkcs7 && plan.padding != Des::Padding::Zero &&
        plan.padding != Des::Padding::Iso7816)
        Refuse("mac --padding '" + std::string(Des::Name(plan.padding)) + "': use pkcs7, zero or iso7816");

    plan.text = TextFormOf(a);
    if (a.iv_prefix) {
        if (plan.mode == Des::Mode::Ecb) Refuse("--iv-prefix: mode ecb has no IV to put in front of the ciphertext");
        if (a.iv_text || a.iv_hex)
            Refuse(std::string("--iv-prefix ") + (plan.Encrypt() ? "writes a fresh IV" : "takes the IV from the input") +
                   ": give no " + (a.iv_hex ? "--iv-hex" : "--iv") + " with it");
        plan.iv_prefix = true;
    }
    if (retail && plan.algorithm != Des::Algorithm::Des)
        Refuse("mac --alg retail is single DES with the keys K and K': it takes no --cipher " + *a.cipher);
    if (a.pass_source) {
        plan.pass = MakePassphrasePlan(operation, a, plan.mode, plan.padding, plan.algorithm);
    } else {
        for (const auto& [given, name] : {std::pair{a.kdf.has_value(), "--kdf"}, std::pair{a.md.has_value(), "--md"},
                                          std::pair{a.iterations.has_value(), "--iter"},
                                          std::pair{a.salt_hex.has_value(), "--salt-hex"},
                                          std::pair{a.no_header, "--no-header"}})
            if (given) Refuse(std::string(name) + " works with --pass only");
        // The retail MAC takes K and K': 16 bytes, as des-ede does.
        const std::optional<std::size_t> length = retail  ? 16
                                                  : named ? std::optional(Des::KeyLength(plan.algorithm))
                                                          : std::nullopt;
        plan.key = MakeKeyPlan(a.key_source, a.key_hex_source, a.key_text_source, length);
        if (a.iv_hex) plan.iv = HexBlock("--iv-hex", *a.iv_hex);
        if (a.iv_text) Des::FoldOntoBlock(*a.iv_text, plan.iv.emplace());
        // The retail MAC of ANSI X9.19 starts from a zero block.
        if (retail && !plan.iv) plan.iv = Des::Block{};
        // A decryption may find its IV in a RandomIV header.
        if (plan.mode != Des::Mode::Ecb && !plan.iv && !plan.iv_prefix && operation != Operation::Decrypt)
            Refuse("mode " + std::string(Des::Name(plan.mode)) + " needs an IV: give --iv TEXT or --iv-hex HEX");
        if (plan.mode == Des::Mode::Ecb) plan.iv.reset();
    }
    plan.files = MakeFilesPlan(a);
    if (plan.IsMac() && plan.mac.expected && !plan.files.files.empty())
        Refuse("--expect checks one MAC: give one input with -i");
    plan.quiet = a.quiet;
    return plan;
}

std::vector<std::string> PlanWarnings(const CipherArguments& a, const CipherPlan& plan) {
    std::vector<std::string> warnings;
    if (plan.quiet) return warnings;
    if (plan.mode == Des::Mode::Ecb && (a.iv_text || a.iv_hex))
        warnings.push_back(std::string("ecb uses no IV; ") + (a.iv_hex ? "--iv-hex" : "--iv") + " is ignored");
    // openssl's -iv takes hex: text that could be meant so is still folded as text, as always.
    else if (a.iv_text && LooksLikeHex(*a.iv_text, {8}))
        warnings.push_back("--iv '" + *a.iv_text + "' is read as text (folded onto 8 bytes), not as hex: to read it "
                           "as hex, give --iv-hex " + *a.iv_text);
    // Where the padding cannot show the cipher of a passphrase file, des stays the cipher.
    if (plan.Decrypt() && plan.pass && plan.pass->header && !a.cipher)
        if (!ShowsTheCipher(plan.mode, plan.padding))
            warnings.push_back("with " + (StreamMode(plan.mode) ? "mode " + std::string(Des::Name(plan.mode))
                                                                 : "--padding " + std::string(Des::Name(plan.padding))) +
                               " the padding cannot show the cipher: decrypting as des; for a Triple DES file give "
                               "--cipher des-ede3 (or des-ede)");
    return warnings;
}

void CheckSourcesOpen(const CipherPlan& plan) {
    if (plan.pass) CheckSourceOpen(plan.pass->source, SecretKind::Passphrase);
    if (plan.key.source) CheckSourceOpen(*plan.key.source, SecretKind::Key);
}

}  // namespace Vdes
