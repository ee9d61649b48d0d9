// SPDX-License-Identifier: MIT
#include "tools/vdes/run/mac_files.h"

#include <optional>

#include "des/cipher.h"
#include "des/secure_wipe.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/files/input_file.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/run/cipher_loop.h"

namespace Vdes {

namespace {

constexpr std::size_t GroupFiles = 4096;
constexpr std::size_t GroupBytes = 16u << 20;
constexpr std::size_t Streamed = 1u << 20;  // a file this long or longer goes through Des::Mac alone
constexpr std::size_t ReadSize = 64 * 1024;

// sha256sum's line: a name with a backslash, a line feed or a carriage return has them escaped,
// and the line then starts with a backslash.
std::string SumLine(const std::string& mac, const std::string& name) {
    std::string escaped;
    bool any = false;
    for (const char c : name) {
        const char* const escape = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (escape != nullptr) {
            escaped += escape;
            any = true;
        } else {
            escaped += c;
        }
    }
    return (any ? "\\" : "") + mac + "  " + escaped + "\n";
}

// A file read whole, its bytes wiped when it goes.
struct ReadFile {
    std::string name;
    Des::SecureBytes data;  // wiped when given back
    ReadFile(std::string n, Des::SecureBytes d) : name(std::move(n)), data(std::move(d)) {}
};

class MacRun {
public:
    MacRun(const CipherPlan& plan, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv)
        : plan_(plan), key_(key), iv_(iv),
          batch_(plan.mac.algorithm == MacAlgorithm::Retail ? Des::MacBatch::Retail(plan.padding, key, iv)
                                                             : Des::MacBatch::CbcMac(plan.algorithm, plan.padding, key, iv)),
          bytes_(static_cast<std::size_t>(plan.mac.bits) / 8) {}

    // Reads `file` into the group, or streams it when it is long; throws Failure.
    void Add(const std::string& file) {
        const InputFile input(file, InputChoices{true, plan_.files.force});
        DescriptorSource source(input.Fd(), input.Name());
        Des::SecureBytes data;  // wiped when given back, by growth too
        data.reserve(input.Size() && *input.Size() < Streamed ? *input.Size() : 0);
        std::uint8_t chunk[ReadSize];
        std::optional<Des::Mac> streamed;
        while (const std::size_t n = source.Read(chunk, sizeof chunk)) {
            if (!streamed && data.size() + n >= Streamed) {
                // Too long for the group (its size may have said less): through Des::Mac alone,
                // after the files before it.
                Flush();
                streamed.emplace(plan_.mac.algorithm == MacAlgorithm::Retail
                                     ? Des::Mac::Retail(plan_.padding, key_, iv_)
                                     : Des::Mac::CbcMac(plan_.algorithm, plan_.padding, key_, iv_));
                streamed->Update(data);
                Des::SecureWipe(data);
                data.clear();
            }
            if (streamed) streamed->Update(std::span<const std::uint8_t>(chunk, n));
            else data.insert(data.end(), chunk, chunk + n);
        }
        Des::SecureWipe(chunk);
        if (streamed) {
            try {
                Print(SumLine(HexOf(streamed->Finish(static_cast<std::size_t>(plan_.mac.bits))), input.Name()));
            } catch (const Des::Error& error) {
                if (error.code() == Des::ErrorCode::NotWholeBlocks) RefusePartialBlock(source.BytesRead());
                throw;
            }
            return;
        }
        if (plan_.padding == Des::Padding::None && (data.empty() || data.size() % Des::kBlockSize != 0))
            RefusePartialBlock(data.size());
        group_bytes_ += data.size();
        group_.emplace_back(input.Name(), std::move(data));
        if (group_.size() == GroupFiles || group_bytes_ >= GroupBytes) Flush();
    }

    // The group's MACs, printed in order.
    void Flush() {
        if (group_.empty()) return;
        std::vector<Des::ByteView> views;
        views.reserve(group_.size());
        for (const ReadFile& f : group_) views.emplace_back(f.data);
        std::vector<std::uint8_t> tags(bytes_ * group_.size());
        batch_.Compute(views, {}, tags, 8 * bytes_);
        std::string lines;
        for (std::size_t i = 0; i < group_.size(); ++i)
            lines += SumLine(HexOf(std::span(tags).subspan(i * bytes_, bytes_)), group_[i].name);
        group_.clear();
        group_bytes_ = 0;
        Print(lines);
    }

private:
    static void Print(const std::string& text) { WriteAll(1, text.data(), text.size(), "standard output"); }

    const CipherPlan& plan_;
    std::span<const std::uint8_t> key_, iv_;
    Des::MacBatch batch_;
    std::size_t bytes_;
    std::vector<ReadFile> group_;
    std::size_t group_bytes_ = 0;
};

}  // namespace

int MacFiles(const CipherPlan& plan, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
             const std::vector<std::string>& files) {
    MacRun run(plan, key, iv);
    const int code = ForEachFile(files, [&run](const std::string& file) { run.Add(file); });
    run.Flush();
    return code;
}

}  // namespace Vdes
