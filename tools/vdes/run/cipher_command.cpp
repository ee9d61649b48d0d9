// encrypt, decrypt and mac: the input and output opened once, the data moved by the cipher loop.
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

#include "des/des.h"
#include "des/register.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/files/input_file.h"
#include "tools/vdes/files/output_file.h"
#include "tools/vdes/files/spool_file.h"
#include "tools/vdes/files/write_behind.h"
#include "tools/vdes/formats/base64_stream.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/formats/mac_width.h"
#include "tools/vdes/formats/openssl_passphrase.h"
#include "tools/vdes/formats/padding_scheme.h"
#include "tools/vdes/formats/passphrase_file.h"
#include "tools/vdes/formats/six_bit_stream.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/interrupt.h"
#include "tools/vdes/process/secret_memory.h"
#include "tools/vdes/run/cipher_formats.h"
#include "tools/vdes/run/cipher_loop.h"
#include "tools/vdes/run/commands.h"

namespace Vdes {

namespace {

Des::TCipherMode ParseMode(const std::string& name) {
    if (const auto ordinal = Des::TCipherModeInfo.ValueOf(name)) return static_cast<Des::TCipherMode>(*ordinal);
    throw Failure(ExitUsage, "unknown mode '" + name + "': use cbc, ecb, cfb or ofb");
}

// Burns the key and chaining state however the command ends, an interrupt included.
struct BurnOnExit {
    explicit BurnOnExit(Des::TDES& d) : des(d) { SetInstanceToBurn(&des); }
    ~BurnOnExit() {
        SetInstanceToBurn(nullptr);
        des.Burn();
    }
    BurnOnExit(const BurnOnExit&) = delete;
    BurnOnExit& operator=(const BurnOnExit&) = delete;
    Des::TDES& des;
};

// Writing on a thread of its own pays from about here on.
constexpr std::uint64_t LargeInput = 1u << 20;

void LoadIV(Des::TDES& des, const CipherOptions& options, Des::TCipherMode mode) {
    if (options.iv_hex) {
        Des::TBlock iv{};
        if (!ParseHexBlock(*options.iv_hex, iv)) throw Failure(ExitUsage, "--iv-hex: '" + *options.iv_hex + "' is not 16 hex digits");
        des.LoadIVByte(iv, 8);
    } else if (options.iv_text) {
        des.LoadIVString(*options.iv_text);
    } else if (mode != Des::ECB) {
        throw Failure(ExitUsage, "mode " + options.mode + " needs an IV: give --iv TEXT or --iv-hex HEX");
    }
}

// The input as the loop reads it: the file's bytes, or a text form around them.
struct InputChain {
    InputChain(int fd, const std::string& name, const CipherOptions& options) : file(fd, name) {
        if (options.operation != CipherOperation::Decrypt) return;
        if (options.text) top = &text.emplace(file);
        if (options.formats.base64) top = &base64.emplace(file);
    }
    InputChain(const InputChain&) = delete;
    InputChain& operator=(const InputChain&) = delete;

    DescriptorSource file;
    std::optional<SixBitTextSource> text;
    std::optional<Base64Source> base64;
    ByteSource* top = &file;
};

// What the files of one run share: the component with its key or the passphrase (asked once),
// the padding and the passphrase choices. Each file starts from the IV again.
class CipherRun {
public:
    CipherRun(const CipherOptions& options, Des::TCipherMode mode)
        : options_(options), formats_(options.formats), mode_(mode), padding_(ChosenPadding(options, mode)) {
        des_.SetCipherMode(mode);
        if (!formats_.pass_source) LoadIV(des_, options, mode);  // before the key: a usage error should not cost a prompt
        if (formats_.kdf) choices_.kdf = ParseKdf(*formats_.kdf);
        choices_.iterations = formats_.iterations.value_or(DefaultPbkdf2Iterations);
        if (formats_.salt_hex) choices_.salt = ParseSaltHex(*formats_.salt_hex);
    }

    // Encrypts, decrypts or MACs one input; returns the exit code or throws Failure.
    int File(const std::string& in_path, const std::string& out_path, bool keep_existing = false);
    // Reads the key or the passphrase, unless done already (File does it once the files are open).
    void LoadSecretOnce();

private:
    bool Encrypt() const { return options_.operation == CipherOperation::Encrypt; }
    bool Mac() const { return options_.operation == CipherOperation::Mac; }
    Kdf FindKdfOf(int fd, const std::string& name, std::optional<InputChain>& in, std::optional<ReplaySource>& replay);
    int PrintMac();

    const CipherOptions& options_;
    const FormatOptions& formats_;
    Des::TCipherMode mode_;
    std::unique_ptr<PaddingScheme> padding_;
    Des::TDES des_{nullptr};
    BurnOnExit burn_{des_};
    SecretText passphrase_;
    PassphraseChoices choices_;
    bool secret_loaded_ = false;
};

void CipherRun::LoadSecretOnce() {
    if (secret_loaded_) return;
    if (formats_.pass_source) {
        LockInMemory(&des_, sizeof des_);  // the keys derived from the passphrase go there
        ReadKeyText(*formats_.pass_source, Encrypt(), passphrase_, SecretKind::Passphrase);
        if (passphrase_.Empty()) throw Failure(ExitNoKey, "no passphrase: the one from " + *formats_.pass_source + " is empty");
    } else {
        LoadKey(des_, options_.key, Encrypt());
    }
    secret_loaded_ = true;
}

// The derivation whose padding checks, from the last blocks of the input (descriptor `fd`, which
// can be read again): read to its end once, then from where it started again.
Kdf CipherRun::FindKdfOf(int fd, const std::string& name, std::optional<InputChain>& in, std::optional<ReplaySource>& replay) {
    const off_t start = lseek(fd, 0, SEEK_CUR);
    const Salt salt = ReadSalt(*replay, choices_);
    const std::vector<std::uint8_t> tail = LastBytes(*replay, 2 * PaddingScheme::BlockSize);
    const Kdf kdf = FindKdf(passphrase_.Str(), salt, choices_.iterations, mode_, *padding_, tail, name);
    WipeStackBelow();
    replay.reset();
    in.reset();
    if (start < 0 || lseek(fd, start, SEEK_SET) != start) throw Failure(ExitIo, ErrnoMessage("cannot read " + name + " again", errno));
    in.emplace(fd, name, options_);
    replay.emplace(*in->top);
    return kdf;
}

// Whether reading `input` again from here is possible: a regular file, not a pipe or terminal.
bool CanReadAgain(const InputFile& input) { return input.IsRegular() && lseek(input.Fd(), 0, SEEK_CUR) >= 0; }

int CipherRun::File(const std::string& in_path, const std::string& out_path, bool keep_existing) {
    const bool encrypt = Encrypt(), mac = Mac();
    const InputFile input(in_path);
    // A size may lie (a /proc file says 0), so the end is found by reading; but a regular file of
    // a size that is not whole blocks is refused before a key is asked for: reading would refuse it too.
    if (!encrypt && !mac && !options_.text && !formats_.base64 && !padding_->EndsAnywhere() && input.Size() &&
        *input.Size() % 8 != 0)
        RefuseLength(input.Name(), *input.Size(), mode_);
    // The same for a plaintext that padding none cannot close: padding it there refuses it too.
    if (encrypt && input.Size() && *input.Size() % 8 != 0) {
        std::array<std::uint8_t, 2 * PaddingScheme::BlockSize> tail{};
        padding_->Pad(tail, *input.Size() % 8);
    }
    std::unique_ptr<OutputFile> output;
    if (!mac) output = std::make_unique<OutputFile>(out_path, OutputChoices{&input, options_.force, true, keep_existing});
    // Standard output or a terminal device named with -o (/dev/tty) alike.
    if (encrypt && !options_.text && !formats_.base64 && !options_.force && output->IsTerminal())
        throw Failure(ExitUsage, "refusing to write raw ciphertext to a terminal: use -o FILE, --text, --base64, or -f to force");
    LoadSecretOnce();
    if (!formats_.pass_source) LoadIV(des_, options_, mode_);  // each file from the IV

    // Finding the derivation reads the input twice: what cannot be read again is copied first.
    const bool find_kdf = formats_.pass_source && !encrypt && !choices_.kdf;
    std::optional<SpoolFile> spool;
    if (find_kdf && !CanReadAgain(input)) spool.emplace(input.Fd(), input.Name());
    const int in_fd = spool ? spool->Fd() : input.Fd();

    // The input and output as the loop sees them: raw bytes, or a text form around them.
    std::optional<InputChain> in;
    in.emplace(in_fd, input.Name(), options_);
    std::optional<ReplaySource> replay;
    ByteSource* source = in->top;
    std::optional<DescriptorSink> file_out;
    std::optional<SixBitTextSink> text_out;
    std::optional<Base64Sink> base64_out;
    DiscardingSink no_out;
    ByteSink* out = &no_out;
    if (output) out = &file_out.emplace(output->Fd(), output->Name());
    // A large file written to a file: the writes overlap with the reads and the cipher.
    std::optional<WriteBehindSink> write_behind;
    if (output && !output->InPlace() && input.Size() >= LargeInput) out = &write_behind.emplace(*out);
    if (output && encrypt && options_.text) out = &text_out.emplace(*out);
    if (output && encrypt && formats_.base64) out = &base64_out.emplace(*out);

    // The derivations leave copies of what they handled on the stack below: wiped after each.
    if (formats_.pass_source && encrypt) {
        StartPassphraseEncryption(des_, passphrase_.Str(), choices_, *out);
        WipeStackBelow();
    }
    if (formats_.pass_source && !encrypt) {
        replay.emplace(*in->top);
        const Kdf kdf = find_kdf ? FindKdfOf(in_fd, input.Name(), in, replay) : *choices_.kdf;
        const Salt salt = ReadSalt(*replay, choices_);
        LoadPassphraseKey(des_, passphrase_.Str(), kdf, salt, choices_.iterations);
        WipeStackBelow();
        source = &*replay;
    }
    {
        std::unique_ptr<ProgressBar> progress;
        const DescriptorSource& counted = in->file;
        if (WantProgress(options_.progress, options_.quiet, input.IsTerminal(), input.Size()))
            progress = std::make_unique<ProgressBar>(
                [&counted] { return counted.BytesRead().load(std::memory_order_relaxed); }, input.Size(),
                options_.progress == ProgressChoice::Always ? 0 : 1000);
        if (encrypt || mac)
            EncryptAll(des_, *source, *out, *padding_);
        else
            DecryptAll(des_, *source, *out, *padding_, formats_.pass_source.has_value());
    }

    if (output) {
        output->Commit();
        return ExitOk;
    }
    return PrintMac();
}

int CipherRun::PrintMac() {
    Des::TBlock actual{};
    des_.CBCMACBlock(actual);
    if (options_.expect) {
        if (MacMatches(actual, ParseExpectedMac(*options_.expect, formats_.mac_bits), formats_.mac_bits)) return ExitOk;
        if (!options_.quiet) std::fputs("vdes: MAC mismatch\n", stderr);
        return ExitMacMismatch;
    }
    const std::string text = MacHex(actual, formats_.mac_bits) + "\n";
    WriteAll(1, text.data(), text.size(), "standard output");
    return ExitOk;
}

// The output of one of FILE...: -o for a single file, else the name with the suffix added or
// taken off.
std::string BatchOutput(const CipherOptions& options, const std::string& file) {
    if (options.out != "-") return options.out;
    const std::string& suffix = options.formats.suffix;
    if (options.operation == CipherOperation::Encrypt) return EncryptedName(file, suffix);
    if (const auto name = DecryptedName(file, suffix)) return *name;
    throw Failure(ExitUsage, file + " does not end in " + suffix + ": give -o OUT for its output, or --suffix");
}

}  // namespace

int RunCipher(const CipherOptions& options) {
    const Des::TCipherMode mode = ParseMode(options.mode);
    if (options.operation == CipherOperation::Mac && mode != Des::CBC) throw Failure(ExitUsage, "mac works in mode cbc only");
    CheckFormatChoices(options, mode);
    CheckKeySources(options.key);
    if (options.formats.pass_source) CheckSecretSource("--pass", *options.formats.pass_source, SecretKind::Passphrase);

    CipherRun run(options, mode);
    if (options.formats.files.empty()) return run.File(options.in, options.out);
    run.LoadSecretOnce();  // a key that cannot be had ends the run, not one file
    // A name made from a FILE is not overwritten unless -f; -o is, as for a single input.
    const bool keep_existing = options.out == "-" && !options.force;
    return ForEachFile(options.formats.files,
                       [&](const std::string& file) { run.File(file, BatchOutput(options, file), keep_existing); });
}

}  // namespace Vdes
