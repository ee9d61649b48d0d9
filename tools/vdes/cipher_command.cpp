// encrypt, decrypt and mac: the component's file operations on the input and output pipes.
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

#include "des/des.h"
#include "des/register.h"
#include "vcl/errors.h"
#include "tools/vdes/commands.h"
#include "tools/vdes/interrupt.h"
#include "tools/vdes/failure.h"
#include "tools/vdes/hex.h"
#include "tools/vdes/input_file.h"
#include "tools/vdes/output_file.h"
#include "tools/vdes/pipe_pump.h"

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

// The bytes this process has read so far, from /proc/self/io (0 where it cannot be read).
std::uint64_t ProcessBytesRead() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return 0;
}

bool SameBlock(const Des::TBlock& a, const Des::TBlock& b) {
    unsigned diff = 0;  // no early exit: the time taken does not tell how many bytes matched
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned>(a[i] ^ b[i]);
    return diff == 0;
}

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

void CheckResult(int result, const InputFile& input, const std::string& thrown) {
    switch (result) {
        case Des::OK:
            return;
        case Des::BAD_CIPHERTEXT:
            throw Failure(ExitBadCiphertext, input.Name() + ": not a ciphertext that can be decrypted (its length or "
                                                            "padding is wrong: check the key, IV, mode and --text)");
        default:
            throw Failure(ExitIo, thrown.empty() ? "the data could not be read or written (result code " +
                                                       std::to_string(result) + ")"
                                                 : thrown);
    }
}

// Where the progress line reads the bytes done: a pump's count, the growing output file, or, with
// neither (mac of a file), the bytes the process has read.
ProgressBar::Sampler ProgressSampler(const InputPump* in_pump, const OutputPump* out_pump, const OutputFile* output) {
    if (in_pump) return [in_pump] { return in_pump->BytesRead().load(std::memory_order_relaxed); };
    if (out_pump) return [out_pump] { return out_pump->BytesRead().load(std::memory_order_relaxed); };
    if (output) {
        return [fd = output->Fd()] {
            struct stat info {};
            return fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
        };
    }
    return [] { return ProcessBytesRead(); };
}

}  // namespace

int RunCipher(const CipherOptions& options) {
    const bool mac = options.operation == CipherOperation::Mac;
    const bool encrypt = options.operation == CipherOperation::Encrypt;
    const Des::TCipherMode mode = ParseMode(options.mode);
    if (mac && mode != Des::CBC) throw Failure(ExitUsage, "mac works in mode cbc only");
    Des::TBlock expected{};
    if (options.expect && !ParseHexBlock(*options.expect, expected))
        throw Failure(ExitUsage, "--expect: '" + *options.expect + "' is not 16 hex digits");
    CheckKeySources(options.key);

    Des::TDES des(nullptr);
    const BurnOnExit burn(des);
    des.SetCipherMode(mode);
    LoadIV(des, options, mode);  // before the key: a usage error should not cost a prompt

    const InputFile input(options.in);
    std::unique_ptr<OutputFile> output;
    if (!mac) output = std::make_unique<OutputFile>(options.out);
    // Standard output or a terminal device named with -o (/dev/tty) alike.
    if (encrypt && !options.text && !options.force && output->IsTerminal())
        throw Failure(ExitUsage, "refusing to write raw ciphertext to a terminal: use -o FILE, --text, or -f to force");
    LoadKey(des, options.key, encrypt);

    // Regular files go to the component by name; everything else through a pipe (see pipe_pump.h).
    const bool decode_input = !encrypt && options.text;
    const bool encode_output = encrypt && options.text;
    std::unique_ptr<InputPump> in_pump;
    if (options.in == "-" || !input.Size() || decode_input)
        in_pump = std::make_unique<InputPump>(input.Fd(), input.Name(), decode_input ? DataForm::SixBitText : DataForm::Raw);
    std::unique_ptr<OutputPump> out_pump;
    if (output && (output->TempPath().empty() || encode_output))
        out_pump = std::make_unique<OutputPump>(output->Fd(), output->Name(),
                                                encode_output ? DataForm::SixBitText : DataForm::Raw);
    const std::string in_path = in_pump ? in_pump->ComponentPath() : options.in;
    const std::string out_path = out_pump ? out_pump->ComponentPath() : output ? output->TempPath() : "/dev/null";

    int result = Des::FILE_ERROR;
    std::string thrown;
    {
        std::unique_ptr<ProgressBar> progress;
        if (WantProgress(options.progress, options.quiet, input.IsTerminal(), input.Size()))
            progress = std::make_unique<ProgressBar>(ProgressSampler(in_pump.get(), out_pump.get(), output.get()),
                                                     input.Size(), options.progress == ProgressChoice::Always ? 0 : 1000);
        try {
            result = encrypt || mac ? des.EncryptFile(in_path, out_path) : des.DecryptFile(in_path, out_path);
        } catch (const Vcl::EInOutError& error) {
            // The component names the file it was given: say which of the user's files failed.
            const bool output_failed = output && !output->TempPath().empty() && error.FileName() == output->TempPath();
            thrown = ErrnoMessage(output_failed ? "cannot write " + output->Name() : "cannot read " + input.Name(),
                                  error.ErrorCode());
        } catch (const std::exception& error) {
            thrown = error.what();
        }
    }
    if (in_pump) in_pump->Finish(result == Des::OK);
    if (out_pump) out_pump->Finish();
    if (in_pump)
        if (const std::string error = in_pump->Error(); !error.empty()) throw Failure(ExitIo, error);
    if (out_pump)
        if (const std::string error = out_pump->Error(); !error.empty()) throw Failure(ExitIo, error);
    CheckResult(result, input, thrown);

    if (output) {
        output->Commit();
        return ExitOk;
    }
    if (options.expect) {
        Des::TBlock actual{};
        des.CBCMACBlock(actual);
        if (SameBlock(actual, expected)) return ExitOk;
        if (!options.quiet) std::fputs("vdes: MAC mismatch\n", stderr);
        return ExitMacMismatch;
    }
    std::string text;
    des.CBCMACString(text);
    text.push_back('\n');
    WriteAll(1, text.data(), text.size(), "standard output");
    return ExitOk;
}

}  // namespace Vdes
