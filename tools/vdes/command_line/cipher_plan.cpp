// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/cipher_plan.h"

#include <algorithm>
#include <cctype>

#include "des/cipher.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/formats/mac_width.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw Failure(ExitUsage, message); }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Des::Mode ModeNamed(const std::string& name) {
    if (name == "cfb64") return Des::Mode::Cfb64;
    for (const auto mode : {Des::Mode::Ecb, Des::Mode::Cbc, Des::Mode::Cfb64, Des::Mode::Cfb8, Des::Mode::Ofb})
        if (name == Des::Name(mode)) return mode;
    Refuse("unknown mode '" + name + "': use cbc, ecb, cfb, cfb8 or ofb");
}

// The library's padding names, its message for an unknown one.
Des::Padding PaddingNamed(const std::string& name) {
    try {
        return Des::PaddingNamed(name);
    } catch (const Des::Error& error) {
        Refuse(error.what());
    }
}

Des::TBlock HexBlock(const char* option, const std::string& hex) {
    Des::TBlock block{};
    if (!ParseHexBlock(hex, block)) Refuse(std::string(option) + ": '" + hex + "' is not 16 hex digits");
    return block;
}

Digest DigestNamed(const std::string& name) {
    for (const Digest digest : {Digest::Md5, Digest::Sha1, Digest::Sha256, Digest::Sha512})
        if (name == DigestName(digest)) return digest;
    Refuse("unknown --md '" + name + "': use md5, sha1, sha256 or sha512");
}

// --kdf: the derivation, and the digest that its name carries (md5 and sha256 are EVP with them).
std::pair<Kdf, std::optional<Digest>> KdfNamed(const std::string& name) {
    if (name == "pbkdf2") return {Kdf::Pbkdf2, std::nullopt};
    if (name == "evp") return {Kdf::Evp, std::nullopt};
    if (name == "md5") return {Kdf::Evp, Digest::Md5};
    if (name == "sha256") return {Kdf::Evp, Digest::Sha256};
    if (name == "pbes1-md5") return {Kdf::Pbes1, Digest::Md5};
    Refuse("unknown --kdf '" + name + "': use pbkdf2, evp, pbes1-md5, md5 or sha256");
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

PassphrasePlan MakePassphrasePlan(Operation operation, const CipherArguments& a, Des::Mode mode, Des::Padding padding,
                                  Des::Algorithm algorithm) {
    if (a.key_source || a.key_hex_source || a.key_text_source || a.iv_text || a.iv_hex)
        Refuse("--pass derives the key and IV: give no --key, --key-hex, --key-text, --iv or --iv-hex with it");
    PassphrasePlan pass;
    pass.source = ParseSecretSource("--pass", *a.pass_source, SecretKind::Passphrase);
    std::optional<Kdf> kdf;
    std::optional<Digest> digest;
    if (a.kdf) std::tie(kdf, digest) = KdfNamed(Lower(*a.kdf));
    if (a.md) {
        const Digest named = DigestNamed(Lower(*a.md));
        if (digest && *digest != named) Refuse("--kdf " + *a.kdf + " takes no other --md than " + DigestName(*digest));
        digest = named;
    }
    if (a.iterations && *a.iterations < 1) Refuse("--iter must be 1 or more");
    if (a.iterations && kdf == Kdf::Evp) Refuse("--iter counts the iterations of pbkdf2 or pbes1-md5, not of evp");
    pass.iterations = a.iterations.value_or(DefaultPbkdf2Iterations);
    if (a.salt_hex) pass.salt = HexBlock("--salt-hex", *a.salt_hex);
    if (kdf == Kdf::Pbes1) {
        // Java keeps the salt and the count apart from the ciphertext.
        if (!a.salt_hex || !a.iterations) Refuse("--kdf pbes1-md5 needs --salt-hex and --iter: its files hold neither");
        if (algorithm != Des::Algorithm::Des) Refuse("--kdf pbes1-md5 derives a single DES key: it takes no --cipher " + a.cipher);
        pass.header = false;
    }
    pass.candidates = Candidates(kdf, digest, operation == Operation::Encrypt);
    if (operation == Operation::Decrypt && pass.candidates.size() > 1) {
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
    const std::string alg = Lower(a.mac_algorithm);
    if (alg == "retail")
        mac.algorithm = MacAlgorithm::Retail;
    else if (alg != "cbc")
        Refuse("unknown --alg '" + a.mac_algorithm + "': use cbc or retail");
    CheckMacBits(a.mac_bits);
    mac.bits = a.mac_bits;
    if (a.expect) mac.expected = ParseExpectedMac(*a.expect, a.mac_bits);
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

Des::Algorithm CipherNamed(const std::string& name) {
    const std::string lower = Lower(name);
    for (const auto algorithm : {Des::Algorithm::Des, Des::Algorithm::DesEde, Des::Algorithm::DesEde3})
        if (lower == Des::Name(algorithm)) return algorithm;
    Refuse("unknown --cipher '" + name + "': use des, des-ede or des-ede3");
}

KeyPlan MakeKeyPlan(const std::optional<std::string>& folded, const std::optional<std::string>& hex,
                    const std::optional<std::string>& text, std::size_t length) {
    KeyPlan key;
    key.length = length;
    if (folded) {
        if (length != 8) Refuse("-k folds a key text onto one DES key of 8 bytes: give --key-hex or --key-text for this cipher");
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
    plan.algorithm = CipherNamed(a.cipher);
    plan.mode = ModeNamed(Lower(a.mode));
    const bool mac = operation == Operation::Mac;
    if (mac && plan.mode != Des::Mode::Cbc) Refuse("mac works in mode cbc only");

    // The padding: pkcs7 unless named, or none under --pass in CFB and OFB (as openssl).
    plan.padding = a.padding                                ? PaddingNamed(*a.padding)
                   : a.pass_source && StreamMode(plan.mode) ? Des::Padding::None
                                                            : Des::Padding::Pkcs7;
    if (mac && plan.padding != Des::Padding::Pkcs7 && plan.padding != Des::Padding::Zero &&
        plan.padding != Des::Padding::Iso7816)
        Refuse("mac --padding '" + std::string(Des::Name(plan.padding)) + "': use pkcs7, zero or iso7816");

    plan.text = TextFormOf(a);
    if (mac) plan.mac = MakeMacPlan(a);
    const bool retail = mac && plan.mac.algorithm == MacAlgorithm::Retail;
    if (retail && plan.algorithm != Des::Algorithm::Des)
        Refuse("mac --alg retail is single DES with the keys K and K': it takes no --cipher " + a.cipher);
    if (a.pass_source) {
        plan.pass = MakePassphrasePlan(operation, a, plan.mode, plan.padding, plan.algorithm);
    } else {
        for (const auto& [given, name] : {std::pair{a.kdf.has_value(), "--kdf"}, std::pair{a.md.has_value(), "--md"},
                                          std::pair{a.iterations.has_value(), "--iter"},
                                          std::pair{a.salt_hex.has_value(), "--salt-hex"}})
            if (given) Refuse(std::string(name) + " works with --pass only");
        // The retail MAC takes K and K': 16 bytes, as des-ede does.
        plan.key = MakeKeyPlan(a.key_source, a.key_hex_source, a.key_text_source,
                               retail ? 16 : Des::KeyLength(plan.algorithm));
        if (a.iv_hex) plan.iv = HexBlock("--iv-hex", *a.iv_hex);
        if (a.iv_text) plan.iv = FoldOntoBlock(*a.iv_text);
        // A decryption may find its IV in a RandomIV header.
        if (plan.mode != Des::Mode::Ecb && !plan.iv && operation != Operation::Decrypt)
            Refuse("mode " + std::string(Des::Name(plan.mode)) + " needs an IV: give --iv TEXT or --iv-hex HEX");
        if (plan.mode == Des::Mode::Ecb) plan.iv.reset();
    }
    plan.files = MakeFilesPlan(a);
    plan.quiet = a.quiet;
    return plan;
}

void CheckSourcesOpen(const CipherPlan& plan) {
    if (plan.pass) CheckSourceOpen(plan.pass->source, SecretKind::Passphrase);
    if (plan.key.source) CheckSourceOpen(*plan.key.source, SecretKind::Key);
}

}  // namespace Vdes
