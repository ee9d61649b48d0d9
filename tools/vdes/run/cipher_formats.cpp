#include "tools/vdes/run/cipher_formats.h"

#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/formats/mac_width.h"
#include "tools/vdes/formats/openssl_passphrase.h"
#include "tools/vdes/formats/padding_schemes.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

bool StreamMode(Des::TCipherMode mode) { return mode == Des::CFB || mode == Des::OFB; }

void Refuse(const std::string& message) { throw Failure(ExitUsage, message); }

}  // namespace

std::string PaddingName(const CipherOptions& options, Des::TCipherMode mode) {
    const FormatOptions& formats = options.formats;
    if (formats.padding) return *formats.padding;
    return formats.pass_source && StreamMode(mode) ? "none" : "pkcs7";
}

std::unique_ptr<PaddingScheme> ChosenPadding(const CipherOptions& options, Des::TCipherMode mode) {
    return MakePadding(PaddingName(options, mode), StreamMode(mode), options.operation == CipherOperation::Mac);
}

void CheckFormatChoices(const CipherOptions& options, Des::TCipherMode mode) {
    const FormatOptions& formats = options.formats;
    const bool mac = options.operation == CipherOperation::Mac;
    const bool decrypt = options.operation == CipherOperation::Decrypt;
    const std::string padding = PaddingName(options, mode);
    if (mac) {
        if (padding != "pkcs7" && padding != "zero" && padding != "iso7816")
            Refuse("mac --padding '" + padding + "': use pkcs7, zero or iso7816");
        CheckMacBits(formats.mac_bits);
        if (options.expect) ParseExpectedMac(*options.expect, formats.mac_bits);
        return;
    }
    MakePadding(padding, StreamMode(mode));  // an unknown name is refused here

    if (formats.pass_source) {
        if (options.key.text_source || options.key.hex_source || options.iv_text || options.iv_hex)
            Refuse("--pass derives the key and IV: give no --key, --key-hex, --iv or --iv-hex with it");
        if (formats.kdf) ParseKdf(*formats.kdf);
        if (formats.iterations && *formats.iterations < 1) Refuse("--iter must be 1 or more");
        if (formats.iterations && formats.kdf && *formats.kdf != "pbkdf2")
            Refuse("--iter counts the iterations of --kdf pbkdf2, not of " + *formats.kdf);
        if (formats.salt_hex) ParseSaltHex(*formats.salt_hex);
        if (decrypt && !formats.kdf) {
            if (StreamMode(mode))
                Refuse("give --kdf pbkdf2|sha256|md5: openssl pads nothing in cfb and ofb, so the derivation cannot be "
                       "found from the padding");
            if (!PaddingIsChecked(padding))
                Refuse("give --kdf pbkdf2|sha256|md5: with --padding " + padding +
                       " the derivation cannot be found from the padding");
        }
    } else {
        for (const auto& [given, name] : {std::pair{formats.kdf.has_value(), "--kdf"},
                                          std::pair{formats.iterations.has_value(), "--iter"},
                                          std::pair{formats.salt_hex.has_value(), "--salt-hex"}})
            if (given) Refuse(std::string(name) + " works with --pass only");
    }
    if (formats.base64 && options.text) Refuse("--base64 and --text are two text forms: give one");

    if (!formats.files.empty()) {
        if (options.in != "-") Refuse("give FILE... or -i, not both");
        if (options.out != "-" && formats.files.size() > 1) Refuse("-o names one output: give one FILE with it");
        for (const std::string& file : formats.files)
            if (file == "-") Refuse("FILE... are files: use -i - for standard input");
        CheckSuffix(formats.suffix);
    }
}

}  // namespace Vdes
