// SPDX-License-Identifier: MIT
// encrypt, decrypt and mac: the input and output opened once, the data moved by the cipher loop,
// everything as the plan says.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

#include "des/cipher.h"
#include "tools/common/terminal_text.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/files/input_file.h"
#include "tools/vdes/files/output_file.h"
#include "tools/vdes/files/spool_file.h"
#include "tools/vdes/files/write_behind.h"
#include "tools/vdes/formats/base64_stream.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/formats/openssl_passphrase.h"
#include "tools/vdes/formats/passphrase_file.h"
#include "tools/vdes/formats/six_bit_stream.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/interrupt.h"
#include "tools/vdes/process/message.h"
#include "tools/vdes/process/secret_memory.h"
#include "tools/vdes/run/cipher_loop.h"
#include "tools/vdes/run/ciphertext_hints.h"
#include "tools/vdes/run/commands.h"
#include "tools/vdes/run/encrypt_files.h"
#include "tools/vdes/run/mac_files.h"

namespace Vdes {

namespace {

// Writing on a thread of its own pays from about here on.
constexpr std::uint64_t LargeInput = 1u << 20;

// Crypt::CBC's header of a ciphertext with its IV: these 8 bytes, then the IV.
constexpr char RandomIvMagic[] = "RandomIV";

bool HasIv(Des::Mode mode) { return Des::IvLength(mode) != 0; }

// The input as the loop reads it: the file's bytes, or a text form around them, and a replay
// in front for the headers that are read to see whether they are there.
struct InputChain {
    InputChain(int fd, const std::string& name, const CipherPlan& plan) : file(fd, name) {
        ByteSource* top = &file;
        if (plan.Decrypt() && plan.text == TextForm::SixBit) top = &text.emplace(file);
        if (plan.Decrypt() && (plan.text == TextForm::Base64 || plan.text == TextForm::Base64OneLine))
            top = &base64.emplace(file);
        replay.emplace(*top);
    }
    InputChain(const InputChain&) = delete;
    InputChain& operator=(const InputChain&) = delete;

    DescriptorSource file;
    std::optional<SixBitTextSource> text;
    std::optional<Base64Source> base64;
    std::optional<ReplaySource> replay;
};

// The output as the loop writes it: the file, a thread that writes it behind, and a text form.
struct OutputChain {
    OutputChain(const CipherPlan& plan, const OutputFile* output, bool write_behind) {
        if (output == nullptr) return;  // mac: nothing but the MAC is written
        top = &file.emplace(output->Fd(), output->Name());
        if (write_behind) top = &behind.emplace(*top);
        if (!plan.Encrypt()) return;
        if (plan.text == TextForm::SixBit) top = &text.emplace(*top);
        if (plan.text == TextForm::Base64 || plan.text == TextForm::Base64OneLine)
            top = &base64.emplace(*top, plan.text == TextForm::Base64OneLine);
    }
    OutputChain(const OutputChain&) = delete;
    OutputChain& operator=(const OutputChain&) = delete;

    DiscardingSink none;
    std::optional<DescriptorSink> file;
    std::optional<WriteBehindSink> behind;
    std::optional<SixBitTextSink> text;
    std::optional<Base64Sink> base64;
    ByteSink* top = &none;
};

// What the files of one run share: the component with its key or the passphrase (asked once).
// Each file starts from the IV again.
class CipherRun {
public:
    explicit CipherRun(const CipherPlan& plan) : plan_(plan) {
        SetKeyToWipe(key_.Data(), KeyBytes::Capacity());
    }
    ~CipherRun() { SetKeyToWipe(nullptr, 0); }
    CipherRun(const CipherRun&) = delete;
    CipherRun& operator=(const CipherRun&) = delete;

    // Encrypts, decrypts or MACs one input; returns the exit code or throws Failure.
    // One of FILE... (`one_of_many`): the input a regular file, a name made from it kept unless -f.
    int File(const std::string& in_path, const std::string& out_path, bool one_of_many = false);
    // Reads the key or the passphrase, unless done already (File does it once the files are open).
    void LoadSecretOnce();
    // mac FILE...: a line each, through the batch.
    int MacFiles(const std::vector<std::string>& files) {
        LoadSecretOnce();
        const Des::Block iv = plan_.iv.value_or(Des::Block{});
        return Vdes::MacFiles(plan_, key_.Bytes(), iv, files);
    }
    // encrypt FILE... through the batch (BatchEncryptable); `alone` takes a long file.
    int EncryptFiles(const std::vector<std::string>& files, const std::function<void(const std::string&)>& alone,
                     std::size_t& done, std::uint64_t& bytes) {
        LoadSecretOnce();
        const Des::Block iv = plan_.iv.value_or(Des::Block{});
        return Vdes::EncryptFiles(plan_, key_.Bytes(), iv, passphrase_.Str(), files, alone, done, bytes);
    }
    // What leads the progress line of the next File: its place among FILE... and its name.
    void SetLabel(std::string label) { label_ = std::move(label); }
    // The bytes read from the inputs of the Files that succeeded.
    std::uint64_t BytesDone() const noexcept { return bytes_done_; }

private:
    Des::Block IvOf(ReplaySource& in) const;
    int Work(const InputFile& input, const std::string& out_path, bool one_of_many, std::optional<InputChain>& in);
    // The cipher of the file: the one the passphrase file shows (`found`), or the key's.
    Des::Algorithm StartFromPassphrase(int fd, const InputFile& input, std::optional<InputChain>& in, ByteSink& out,
                                       DerivedKey& derived);
    void Run(Des::Algorithm algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
             ByteSource& in, ByteSink& out);
    int Mac(Des::Algorithm algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, ByteSource& in);

    const CipherPlan& plan_;
    KeyBytes key_;
    SecretText passphrase_;
    bool secret_loaded_ = false;
    std::string label_;
    std::uint64_t bytes_done_ = 0;
    // The cipher of a key: --cipher's, or the one a --key-hex key's length names.
    Des::Algorithm key_algorithm_ = Des::Algorithm::Des;
};

void CipherRun::LoadSecretOnce() {
    if (secret_loaded_) return;
    if (plan_.pass) {
        ReadSecret(plan_.pass->source, plan_.Encrypt(), passphrase_, SecretKind::Passphrase, LineRule::Openssl);
        // openssl takes an empty passphrase from a file, a descriptor or a variable; one typed
        // empty is more likely a slip.
        if (passphrase_.Empty() && plan_.pass->source.kind == SecretSource::Kind::Prompt)
            throw Failure(ExitNoKey, "no passphrase: the one typed is empty");
    } else {
        ReadKey(plan_.key, plan_.Encrypt(), key_, plan_.quiet);
        key_algorithm_ = plan_.key.length ? plan_.algorithm : CipherOfKeyLength(key_.Bytes().size());
        // 32 digits are K1 K2 of des-ede, or the K K' of the retail MAC, which only --alg names.
        if (!plan_.key.length && plan_.IsMac() && key_algorithm_ == Des::Algorithm::DesEde && !plan_.quiet)
            std::fputs("vdes: warning: a key of 32 hex digits: the CBC-MAC under des-ede (K1 K2 K1); for the retail "
                       "MAC of ANSI X9.19 (K K'), give --alg retail\n",
                       stderr);
    }
    secret_loaded_ = true;
}

// The IV of a decryption: Crypt::CBC's RandomIV header when the input starts with one, else
// the one given.
Des::Block CipherRun::IvOf(ReplaySource& in) const {
    std::array<std::uint8_t, 16> header{};
    const std::size_t n = plan_.Decrypt() ? in.Peek(header.data(), header.size()) : 0;
    if (n == header.size() && std::memcmp(header.data(), RandomIvMagic, 8) == 0) {
        Des::Block iv{};
        std::copy(header.begin() + 8, header.end(), iv.begin());
        if (plan_.iv && *plan_.iv != iv)
            throw Failure(ExitBadCiphertext, in.Name() + ": the IV in its RandomIV header is not the one given");
        return iv;
    }
    if (plan_.Decrypt()) in.Replay();
    if (!plan_.iv)
        throw Failure(ExitUsage, "mode " + std::string(Des::Name(plan_.mode)) + " needs an IV: give --iv TEXT or --iv-hex HEX (or decrypt a "
                                 "file with a RandomIV header)");
    return *plan_.iv;
}

// Whether reading `input` again from here is possible: a regular file, not a pipe or terminal.
bool CanReadAgain(const InputFile& input) { return input.IsRegular() && lseek(input.Fd(), 0, SEEK_CUR) >= 0; }

// Writes the header and loads the derived key, or reads the header and loads the key of the
// derivation (found from the last blocks when more than one is in question: the input, `fd`, is
// read to its end once, then from where it started again).
Des::Algorithm CipherRun::StartFromPassphrase(int fd, const InputFile& input, std::optional<InputChain>& in,
                                              ByteSink& out, DerivedKey& derived) {
    const PassphrasePlan& pass = *plan_.pass;
    Des::Algorithm algorithm = pass.ciphers.front();
    const std::size_t key_length = Des::KeyLength(algorithm);
    // The derivations leave copies of what they handled on the stack below: wiped after each.
    if (plan_.Encrypt()) {
        DeriveFileKey(pass, passphrase_.Str(), algorithm, out, derived);
        return algorithm;
    }
    if (!pass.Searches()) {
        const SaltBytes salt = ReadSalt(*in->replay, pass.salt, pass.header);
        Derive(pass.candidates.front(), passphrase_.Str(), salt, pass.iterations, key_length, derived);
    } else {
        const off_t start = lseek(fd, 0, SEEK_CUR);
        const SaltBytes salt = ReadSalt(*in->replay, pass.salt, pass.header);
        const std::vector<std::uint8_t> tail = LastBytes(*in->replay, 2 * Des::kBlockSize);
        const FoundKey found = FindCipherAndDerivation(pass.ciphers, pass.candidates, passphrase_.Str(), salt,
                                                       pass.iterations, plan_.mode, plan_.padding, tail, input.Name(),
                                                       derived, pass.iv);
        algorithm = found.algorithm;
        if (found.cipher_not_shown && !plan_.quiet)
            std::fprintf(stderr, "vdes: warning: %s: with --padding %s and bytes other than zeros before its count the "
                                 "padding cannot show the cipher: decrypting as des; for a Triple DES file give "
                                 "--cipher des-ede3 (or des-ede)\n",
                         input.Name().c_str(), std::string(Des::Name(plan_.padding)).c_str());
        in.reset();
        if (start < 0 || lseek(fd, start, SEEK_SET) != start) throw Failure(ExitIo, "cannot read " + input.Name() + " again", errno);
        in.emplace(fd, input.Name(), plan_);
        ReadSalt(*in->replay, pass.salt, pass.header);
    }
    if (pass.iv) derived.iv = *pass.iv;
    WipeStackBelow();
    return algorithm;
}

// The cipher over one input, from the key and IV.
void CipherRun::Run(Des::Algorithm algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                    ByteSource& in, ByteSink& out) {
    const auto direction = plan_.Decrypt() ? Des::Direction::Decrypt : Des::Direction::Encrypt;
    // With the IV in front, the cipher writes a fresh one before the ciphertext, or reads it
    // (after a passphrase header, which comes first, and inside a text form).
    Des::Cipher cipher = plan_.iv_prefix
                             ? Des::Cipher::WithIvPrefix(algorithm, plan_.mode, direction, plan_.padding, key)
                             : Des::Cipher(algorithm, plan_.mode, direction, plan_.padding, key,
                                           HasIv(plan_.mode) ? iv : std::span<const std::uint8_t>());
    if (plan_.Decrypt())
        DecryptAll(cipher, in, out, plan_.pass.has_value(), plan_.iv_prefix);
    else
        EncryptAll(cipher, in, out);
}

int CipherRun::Mac(Des::Algorithm algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                   ByteSource& in) {
    Des::Mac mac = plan_.mac.algorithm == MacAlgorithm::Retail ? Des::Mac::Retail(plan_.padding, key, iv)
                                                               : Des::Mac::CbcMac(algorithm, plan_.padding, key, iv);
    MacAll(mac, in);
    const auto bits = static_cast<std::size_t>(plan_.mac.bits);
    if (plan_.mac.expected) {
        if (mac.Verify(*plan_.mac.expected, bits)) return ExitOk;
        if (!plan_.quiet) PrintMessage("MAC mismatch");
        return ExitMacMismatch;
    }
    const std::string text = HexOf(mac.Finish(bits)) + "\n";
    WriteAll(1, text.data(), text.size(), "standard output");
    return ExitOk;
}

// The first bytes of the input as far as they were read, or of a regular file not read yet.
std::vector<std::uint8_t> FirstBytes(const InputFile& input, const std::optional<InputChain>& in) {
    if (in && !in->replay->First().empty()) return {in->replay->First().begin(), in->replay->First().end()};
    std::vector<std::uint8_t> first(16);
    const off_t at = input.IsRegular() ? lseek(input.Fd(), 0, SEEK_CUR) : -1;
    const ssize_t n = at >= 0 ? pread(input.Fd(), first.data(), first.size(), at) : -1;
    first.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return first;
}

int CipherRun::File(const std::string& in_path, const std::string& out_path, bool one_of_many) {
    const InputFile input(in_path, InputChoices{one_of_many, plan_.files.force});
    std::optional<InputChain> in;
    try {
        return Work(input, out_path, one_of_many, in);
    } catch (const Failure& failure) {
        // A refused ciphertext that shows what it is: the failure names the option to add.
        if (failure.Code() != ExitBadCiphertext || !plan_.Decrypt()) throw;
        const std::string hint = CiphertextHint(FirstBytes(input, in), plan_);
        if (hint.empty()) throw;
        throw Failure(ExitBadCiphertext, std::string(failure.what()) + "; " + hint);
    }
}

int CipherRun::Work(const InputFile& input, const std::string& out_path, bool one_of_many, std::optional<InputChain>& in) {
    // A name made from a FILE is not overwritten unless -f; -o is, as for a single input.
    const bool keep_existing = one_of_many && plan_.files.out == "-" && !plan_.files.force;
    // The IV before anything else: a usage error should not cost a prompt or an output.
    std::optional<Des::Block> iv;
    if (!plan_.pass) {
        in.emplace(input.Fd(), input.Name(), plan_);
        if (HasIv(plan_.mode) && !plan_.iv_prefix) iv = IvOf(*in->replay);
    }
    // A size may lie (a /proc file says 0), so the end is found by reading; but a regular file of
    // a size that is not whole blocks is refused before a key is asked for: reading would refuse it too.
    if (plan_.Decrypt() && plan_.text == TextForm::Raw && !plan_.EndsAnywhere() && input.Size() && *input.Size() % 8 != 0)
        RefuseLength(input.Name(), *input.Size(), plan_.mode, plan_.iv_prefix);
    // The same for a plaintext that padding none cannot close in ECB or CBC.
    if (plan_.Encrypt() && plan_.padding == Des::Padding::None && !plan_.EndsAnywhere() && input.Size() &&
        *input.Size() % 8 != 0)
        RefusePartialBlock(*input.Size());
    std::unique_ptr<OutputFile> output;
    if (!plan_.IsMac())
        output = std::make_unique<OutputFile>(out_path, OutputChoices{&input, plan_.files.force, true, keep_existing});
    // Standard output or a terminal device named with -o (/dev/tty) alike.
    if (plan_.Encrypt() && plan_.text == TextForm::Raw && !plan_.files.force && output->IsTerminal())
        throw Failure(ExitUsage, "refusing to write raw ciphertext to a terminal: use -o FILE, --text, --base64, or -f to force");

    // Finding the derivation reads the input twice: what cannot be read again is copied first.
    const bool find_derivation = plan_.pass && plan_.Decrypt() && plan_.pass->Searches();
    std::optional<SpoolFile> spool;
    if (find_derivation && !CanReadAgain(input)) spool.emplace(input.Fd(), input.Name());
    const int in_fd = spool ? spool->Fd() : input.Fd();
    if (!in) in.emplace(in_fd, input.Name(), plan_);

    LoadSecretOnce();

    // A large file written to a file: the writes overlap with the reads and the cipher.
    OutputChain out(plan_, output.get(), output && !output->InPlace() && input.Size() >= LargeInput);
    DerivedKey derived;
    const Des::Algorithm algorithm = plan_.pass ? StartFromPassphrase(in_fd, input, in, *out.top, derived) : key_algorithm_;
    const std::span<const std::uint8_t> key = plan_.pass ? derived.Key() : key_.Bytes();
    const Des::Block start = plan_.pass ? derived.iv : iv.value_or(Des::Block{});  // each file from the IV
    int code = ExitOk;
    {
        std::unique_ptr<ProgressBar> progress;
        const DescriptorSource& counted = in->file;
        if (WantProgress(plan_.progress, plan_.quiet, input.IsTerminal(), input.Size()))
            progress = std::make_unique<ProgressBar>(
                [&counted] { return counted.BytesRead().load(std::memory_order_relaxed); }, input.Size(),
                plan_.progress == ProgressChoice::Always ? 0 : 1000, label_);
        if (plan_.IsMac())
            code = Mac(algorithm, key, start, *in->replay);
        else
            Run(algorithm, key, start, *in->replay, *out.top);
    }
    if (output) output->Commit();
    bytes_done_ += in->file.BytesRead().load(std::memory_order_relaxed);
    // Decrypted as the options say, though the input looks like something else.
    if (plan_.Decrypt() && !plan_.quiet)
        if (const std::string hint = CiphertextHint(in->replay->First(), plan_); !hint.empty())
            std::fprintf(stderr, "vdes: warning: %s: decrypted as the options say, but %s\n", input.Name().c_str(),
                         hint.c_str());
    return code;
}

// The output of one of FILE...: -o for a single file, else the name with the suffix added or
// taken off.
std::string BatchOutput(const CipherPlan& plan, const std::string& file) {
    if (plan.files.out != "-") return plan.files.out;
    const std::string& suffix = plan.files.suffix;
    if (plan.Encrypt()) return EncryptedName(file, suffix);
    if (const auto name = DecryptedName(file, suffix)) return *name;
    throw Failure(ExitUsage, file + " does not end in " + suffix + ": give -o OUT for its output, or --suffix");
}

// The line FILE... leaves at its end: "3 files encrypted (12.4 MiB)", and how many were refused.
std::string BatchSummary(const CipherPlan& plan, std::size_t files, std::size_t refused, std::uint64_t bytes) {
    const std::size_t done = files - refused;
    std::string line = std::to_string(done);
    line.append(done == 1 ? " file " : " files ").append(plan.Encrypt() ? "encrypted" : "decrypted");
    line.append(" (").append(SizeText(bytes)).append(")");
    if (refused > 0) line.append(", ").append(std::to_string(refused)).append(" refused");
    return line;
}

// The summary is for a person: shown where the progress line could be (standard error a
// terminal, or --progress), never with -q or --no-progress.
bool WantSummary(const CipherPlan& plan) {
    if (plan.quiet || plan.progress == ProgressChoice::Never) return false;
    return plan.progress == ProgressChoice::Always || isatty(STDERR_FILENO) == 1;
}

}  // namespace

int RunCipher(const CipherPlan& plan) {
    CipherRun run(plan);
    if (plan.files.files.empty()) return run.File(plan.files.in, plan.files.out);
    run.LoadSecretOnce();  // a key that cannot be had ends the run, not one file
    if (plan.IsMac()) return run.MacFiles(plan.files.files);
    const std::size_t count = plan.files.files.size();
    if (BatchEncryptable(plan)) {
        std::size_t done = 0;
        std::uint64_t bytes = 0;
        const int code = run.EncryptFiles(
            plan.files.files, [&](const std::string& file) { run.File(file, BatchOutput(plan, file), true); }, done, bytes);
        if (WantSummary(plan)) PrintMessage(BatchSummary(plan, count, count - done, bytes + run.BytesDone()));
        return code;
    }
    std::size_t place = 0, done = 0;
    const int code = ForEachFile(plan.files.files, [&](const std::string& file) {
        ++place;
        std::string label;  // appended piece by piece: g++ 12 warns wrongly (-Wrestrict) on chains of +
        if (count > 1) label.append("[").append(std::to_string(place)).append("/").append(std::to_string(count)).append("] ");
        run.SetLabel(label.append(Tools::ForTerminal(file)));
        run.File(file, BatchOutput(plan, file), true);
        ++done;
    });
    if (WantSummary(plan)) PrintMessage(BatchSummary(plan, count, count - done, run.BytesDone()));
    return code;
}

}  // namespace Vdes
