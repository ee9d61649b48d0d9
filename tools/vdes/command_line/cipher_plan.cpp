#include "tools/vdes/command_line/cipher_plan.h"

#include <algorithm>
#include <cctype>

#include "des/des.h"
#include "des/register.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/formats/mac_width.h"
#include "tools/vdes/formats/padding_schemes.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw Failure(ExitUsage, message); }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StreamMode(Des::TCipherMode mode) { return mode == Des::CFB || mode == Des::OFB; }

Des::TCipherMode ModeNamed(const std::string& name) {
    if (const auto ordinal = Des::TCipherModeInfo.ValueOf(name)) return static_cast<Des::TCipherMode>(*ordinal);
    Refuse("unknown mode '" + name + "': use cbc, ecb, cfb or ofb");
}

Des::TBlock HexBlock(const char* option, const std::string& hex) {
    Des::TBlock block{};
    if (!ParseHexBlock(hex, block)) Refuse(std::string(option) + ": '" + hex + "' is not 16 hex digits");
    return block;
}

// --iv TEXT: the component's fold of the text onto 8 bytes, read back as the chaining register
// right after the load (which is the IV itself).
Des::TBlock FoldedIv(const std::string& text) {
    Des::TDES des(nullptr);
    des.InitialiseString("-");  // any key: the register is read before a block runs
    des.LoadIVString(text);
    Des::TBlock iv{};
    des.CBCMACBlock(iv);
    des.Burn();
    return iv;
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

PassphrasePlan MakePassphrasePlan(Operation operation, const CipherArguments& a, Des::TCipherMode mode,
                                  const std::string& padding) {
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
        pass.header = false;
    }
    pass.candidates = Candidates(kdf, digest, operation == Operation::Encrypt);
    if (operation == Operation::Decrypt && pass.candidates.size() > 1) {
        if (StreamMode(mode))
            Refuse("give --kdf and --md: openssl pads nothing in cfb and ofb, so the derivation cannot be found from the "
                   "padding");
        if (!PaddingIsChecked(padding))
            Refuse("give --kdf and --md: with --padding " + padding + " the derivation cannot be found from the padding");
    }
    return pass;
}

MacPlan MakeMacPlan(const CipherArguments& a) {
    MacPlan mac;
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

KeyPlan MakeKeyPlan(const std::optional<std::string>& folded, const std::optional<std::string>& hex,
                    const std::optional<std::string>& text) {
    KeyPlan key;
    if (folded) key.source = ParseSecretSource("--key", *folded, SecretKind::Key);
    if (hex) {
        key.form = KeyForm::Hex;
        key.source = ParseSecretSource("--key-hex", *hex, SecretKind::Key);
    }
    if (text) {
        key.form = KeyForm::Text;
        key.source = ParseSecretSource("--key-text", *text, SecretKind::Key);
    }
    return key;
}

CipherPlan MakeCipherPlan(Operation operation, const CipherArguments& a) {
    CipherPlan plan;
    plan.operation = operation;
    plan.mode_name = Lower(a.mode);
    plan.mode = ModeNamed(plan.mode_name);
    const bool mac = operation == Operation::Mac;
    if (mac && plan.mode != Des::CBC) Refuse("mac works in mode cbc only");

    // The padding: pkcs7 unless named, or none under --pass in CFB and OFB (as openssl).
    plan.padding_name = a.padding ? Lower(*a.padding) : a.pass_source && StreamMode(plan.mode) ? "none" : "pkcs7";
    if (mac && plan.padding_name != "pkcs7" && plan.padding_name != "zero" && plan.padding_name != "iso7816")
        Refuse("mac --padding '" + plan.padding_name + "': use pkcs7, zero or iso7816");
    plan.padding = MakePadding(plan.padding_name, StreamMode(plan.mode), mac);

    plan.text = TextFormOf(a);
    if (a.pass_source) {
        plan.pass = MakePassphrasePlan(operation, a, plan.mode, plan.padding_name);
    } else {
        for (const auto& [given, name] : {std::pair{a.kdf.has_value(), "--kdf"}, std::pair{a.md.has_value(), "--md"},
                                          std::pair{a.iterations.has_value(), "--iter"},
                                          std::pair{a.salt_hex.has_value(), "--salt-hex"}})
            if (given) Refuse(std::string(name) + " works with --pass only");
        plan.key = MakeKeyPlan(a.key_source, a.key_hex_source, a.key_text_source);
        if (a.iv_hex) plan.iv = HexBlock("--iv-hex", *a.iv_hex);
        if (a.iv_text) plan.iv = FoldedIv(*a.iv_text);
        // A decryption may find its IV in a RandomIV header.
        if (plan.mode != Des::ECB && !plan.iv && operation != Operation::Decrypt)
            Refuse("mode " + plan.mode_name + " needs an IV: give --iv TEXT or --iv-hex HEX");
        if (plan.mode == Des::ECB) plan.iv.reset();
    }
    if (mac) plan.mac = MakeMacPlan(a);
    plan.files = MakeFilesPlan(a);
    plan.quiet = a.quiet;
    return plan;
}

void CheckSourcesOpen(const CipherPlan& plan) {
    if (plan.pass) CheckSourceOpen(plan.pass->source, SecretKind::Passphrase);
    if (plan.key.source) CheckSourceOpen(*plan.key.source, SecretKind::Key);
}

}  // namespace Vdes
