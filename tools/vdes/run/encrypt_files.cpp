// SPDX-License-Identifier: MIT
#include "tools/vdes/run/encrypt_files.h"

#include <sys/resource.h>

#include <array>
#include <memory>

#include "des/cipher.h"
#include "des/secure_wipe.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/files/input_file.h"
#include "tools/vdes/files/output_file.h"
#include "tools/vdes/formats/passphrase_file.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/message.h"
#include "tools/vdes/process/secret_memory.h"
#include "tools/vdes/run/cipher_loop.h"

namespace Vdes {

namespace {

constexpr std::size_t MostFiles = 256;
constexpr std::size_t GroupBytes = 16u << 20;
constexpr std::uint64_t Alone = 1u << 20;  // a file this long or longer goes the single-file way
constexpr std::size_t ReadSize = 64 * 1024;

// Files a group may hold open: the limit on descriptors leaves room for the rest of the process.
std::size_t GroupFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return MostFiles;
    const auto room = limit.rlim_cur > 64 ? static_cast<std::size_t>(limit.rlim_cur - 64) : 1;
    return std::max<std::size_t>(1, std::min(MostFiles, room));
}

void Wipe(std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) Des::SecureWipe(bytes);
}

// Keeps what is written to it: a passphrase file's header, written before its ciphertext.
class KeptBytes final : public ByteSink {
public:
    explicit KeptBytes(std::vector<std::uint8_t>& to) : to_(to) {}
    void Write(const std::uint8_t* data, std::size_t size) override { to_.insert(to_.end(), data, data + size); }

private:
    std::vector<std::uint8_t>& to_;
};

// One file of a group: its input held open, its bytes, then its ciphertext.
struct Member {
    std::string file;
    std::unique_ptr<InputFile> input;
    Des::SecureBytes plain;  // wiped when given back, by growth too
    std::vector<std::uint8_t> cipher;
    std::array<std::uint8_t, Des::kIvSize> iv{};  // --iv-prefix: the file's own, written first
    std::unique_ptr<DerivedKey> derived;         // --pass: the file's key and IV
    std::vector<std::uint8_t> header;            // --pass: openssl's header, written first
    Member(std::string f, std::unique_ptr<InputFile> in) : file(std::move(f)), input(std::move(in)) {}
    Member(Member&&) noexcept = default;
    Member& operator=(Member&&) noexcept = default;
    ~Member() { Wipe(cipher); }
};

class EncryptRun {
public:
    EncryptRun(const CipherPlan& plan, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
               std::string_view passphrase, const std::function<void(const std::string&)>& alone)
        : plan_(plan), iv_(iv), passphrase_(passphrase), alone_(alone), batch_(BatchOf(plan, key)), most_(GroupFiles()) {}

    int First() const { return first_; }
    std::size_t Done() const { return done_; }
    std::uint64_t BytesDone() const { return bytes_done_; }

    void Add(const std::string& file) {
        Try(file, [&] {
            auto input = std::make_unique<InputFile>(file, InputChoices{true, plan_.files.force});
            if (!input->Size() || *input->Size() >= Alone) {
                input.reset();
                Flush();
                alone_(file);
                ++done_;
                return;
            }
            Member m(file, std::move(input));
            DescriptorSource source(m.input->Fd(), m.input->Name());
            // A byte more than its size, so that the read that finds the end needs no growth.
            m.plain.resize(static_cast<std::size_t>(*m.input->Size()) + 1);
            std::size_t have = 0;
            // Read to the end: the size may have changed since it was taken.
            for (;;) {
                if (have == m.plain.size()) m.plain.resize(have + ReadSize);
                const std::size_t n = source.Read(m.plain.data() + have, m.plain.size() - have);
                if (n == 0) break;
                have += n;
            }
            m.plain.resize(have);
            if (plan_.padding == Des::Padding::None && !plan_.EndsAnywhere() && have % Des::kBlockSize != 0)
                RefusePartialBlock(have);
            if (plan_.pass) {
                m.derived = std::make_unique<DerivedKey>();
                KeptBytes header(m.header);
                DeriveFileKey(*plan_.pass, passphrase_, plan_.pass->ciphers.front(), header, *m.derived);
            }
            bytes_ += have;
            group_.push_back(std::move(m));
        });
        if (group_.size() >= most_ || bytes_ >= GroupBytes) Flush();
    }

    // The group enciphered together, then each output written in turn.
    void Flush() {
        if (group_.empty()) return;
        std::vector<Des::BatchMessage> messages;
        messages.reserve(group_.size());
        for (Member& m : group_) {
            m.cipher.resize(batch_.FinishSize(m.plain.size()));
            if (plan_.iv_prefix) m.iv = Des::RandomIv();
            const Des::ByteView iv = plan_.iv_prefix ? Des::ByteView(m.iv)
                                     : m.derived     ? Des::ByteView(m.derived->iv)
                                                     : Des::ByteView(iv_);
            messages.push_back({m.plain, iv, m.cipher, m.derived ? Des::ByteView(m.derived->Key()) : Des::ByteView()});
        }
        batch_.Run(messages);
        for (std::size_t i = 0; i < group_.size(); ++i) {
            Member& m = group_[i];
            Try(m.file, [&] {
                const std::string name = EncryptedName(m.file, plan_.files.suffix);
                OutputFile output(name, OutputChoices{m.input.get(), plan_.files.force, true, !plan_.files.force});
                DescriptorSink sink(output.Fd(), output.Name());
                if (!m.header.empty()) sink.Write(m.header.data(), m.header.size());
                if (plan_.iv_prefix) sink.Write(m.iv.data(), m.iv.size());
                sink.Write(m.cipher.data(), messages[i].written);
                sink.Finish();
                output.Commit();
                ++done_;
                bytes_done_ += m.plain.size();
            });
            m.input.reset();
        }
        group_.clear();
        bytes_ = 0;
    }

private:
    // The batch under the key, or under a key per file with a passphrase.
    static Des::CipherBatch BatchOf(const CipherPlan& plan, std::span<const std::uint8_t> key) {
        if (plan.pass)
            return Des::CipherBatch::KeyPerMessage(plan.pass->ciphers.front(), plan.mode, Des::Direction::Encrypt,
                                                   plan.padding);
        return Des::CipherBatch(plan.algorithm, plan.mode, Des::Direction::Encrypt, plan.padding, key);
    }

    // Runs `step` for `file`; a Failure is reported as ForEachFile reports it, and the run goes on.
    template <class Step>
    void Try(const std::string& file, Step&& step) {
        try {
            step();
        } catch (const Failure& failure) {
            const std::string message = failure.what();
            PrintMessage(message.find(file) == std::string::npos ? file + ": " + message : message);
            if (first_ == ExitOk) first_ = failure.Code();
        }
    }

    const CipherPlan& plan_;
    std::span<const std::uint8_t> iv_;
    std::string_view passphrase_;
    const std::function<void(const std::string&)>& alone_;
    Des::CipherBatch batch_;
    std::size_t most_;
    std::vector<Member> group_;
    std::size_t bytes_ = 0;
    int first_ = ExitOk;
    std::size_t done_ = 0;
    std::uint64_t bytes_done_ = 0;
};

}  // namespace

bool BatchEncryptable(const CipherPlan& plan) {
    return plan.Encrypt() && plan.text == TextForm::Raw && plan.mode != Des::Mode::Ecb && plan.files.out == "-" &&
           plan.progress != ProgressChoice::Always && !plan.files.files.empty();
}

int EncryptFiles(const CipherPlan& plan, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                 std::string_view passphrase, const std::vector<std::string>& files,
                 const std::function<void(const std::string&)>& alone, std::size_t& done, std::uint64_t& bytes) {
    EncryptRun run(plan, key, iv, passphrase, alone);
    for (const std::string& file : files) run.Add(file);
    run.Flush();
    done = run.Done();
    bytes = run.BytesDone();
    return run.First();
}

void DeriveFileKey(const PassphrasePlan& pass, std::string_view passphrase, Des::Algorithm algorithm, ByteSink& header,
                   DerivedKey& derived) {
    const Salt fresh = pass.salt ? Salt{} : RandomSalt();
    StartPassphraseEncryption(pass.candidates.front(), passphrase,
                              pass.salt ? std::span<const std::uint8_t>(*pass.salt) : std::span<const std::uint8_t>(fresh),
                              pass.iterations, Des::KeyLength(algorithm), pass.header, header, derived);
    if (pass.iv) derived.iv = *pass.iv;
    WipeStackBelow();
}

}  // namespace Vdes
