// SPDX-License-Identifier: MIT
// libFuzzer target for the command-line tool's key sources: any --key / --key-hex value is either
// a source or refused as usage without being repeated; a key read from a variable, a file or a
// descriptor is the component's key for that text (the first line, for files and descriptors);
// --key-hex takes exactly 16 hex digits; no message depends on the key (it is the same when every
// byte of the key is replaced).
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/secrets/key_source.h"

namespace {

// The component's result for one block under the key loaded in `des`.
Des::TBlock Probe(Des::TDES& des) {
    des.SetCipherMode(Des::ECB);
    Des::TBlock block{0x4E, 0x6F, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74};
    FUZZ_CHECK(des.EncryptBlock(block, block) == Des::OK);
    return block;
}

// The blanks the tool trims around a hex key: space, tab and line breaks (not \v or \f).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsHexBlock(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    if (end - begin != 16) return false;
    for (std::size_t i = begin; i < end; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// What the tool may read as the key text from `content` through `kind`.
std::string ExpectedText(int kind, const std::string& content) {
    if (kind == 0) return content.substr(0, content.find('\0'));  // a variable ends at its NUL
    std::string line = content.substr(0, content.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The key of --key-hex or --key from `source`, as the command line makes it: the source parsed,
// then checked to be open.
Vdes::KeyPlan PlanOf(bool hex, const std::string& source) {
    Vdes::KeyPlan plan;
    plan.form = hex ? Vdes::KeyForm::Hex : Vdes::KeyForm::Folded;
    plan.source = Vdes::ParseSecretSource(hex ? "--key-hex" : "--key", source, Vdes::SecretKind::Key);
    Vdes::CheckSourceOpen(*plan.source, Vdes::SecretKind::Key);
    return plan;
}

struct Attempt {
    bool loaded = false;
    int code = 0;
    std::string message;
    Des::TBlock probe{};
};

// Runs LoadKey on `content` given through a source of `kind`, always under the same name (the
// same variable, file or descriptor number), so that two attempts differ only in the key.
Attempt LoadThrough(int kind, bool hex, const std::string& content) {
    constexpr int kKeyFd = 100;
    std::string source;
    if (kind == 0) {
        FUZZ_CHECK(setenv("VDES_FUZZ_KEY", ExpectedText(0, content).c_str(), 1) == 0);
        source = "env:VDES_FUZZ_KEY";
    } else if (kind == 1) {
        const std::string path = Fuzz::TempPath("key");
        Fuzz::WriteFileBytes(path, Fuzz::Bytes(content.begin(), content.end()));
        FUZZ_CHECK(chmod(path.c_str(), 0600) == 0);  // a key file is taken only as its owner's alone
        source = "file:" + path;
    } else {
        int fds[2];
        FUZZ_CHECK(pipe(fds) == 0);
        FUZZ_CHECK(write(fds[1], content.data(), content.size()) == static_cast<ssize_t>(content.size()));
        close(fds[1]);
        FUZZ_CHECK(dup2(fds[0], kKeyFd) == kKeyFd);
        close(fds[0]);
        source = "fd:" + std::to_string(kKeyFd);
    }
    const Vdes::KeyPlan plan = PlanOf(hex, source);  // a well-formed source passes
    Attempt attempt;
    try {
        Vdes::KeyBytes key;
        Vdes::ReadKey(plan, false, key);
        Des::TDES des;
        FUZZ_CHECK(des.InitialiseByte(key.Bytes(), 8) == Des::OK);
        attempt.loaded = true;
        attempt.probe = Probe(des);
    } catch (const Vdes::Failure& failure) {
        attempt.code = failure.Code();
        attempt.message = failure.what();
    }
    if (kind == 2) close(kKeyFd);
    return attempt;
}

// The same layout of lines and blanks with every other byte replaced: a message that does not
// quote the key stays the same.
std::string Masked(const std::string& content) {
    std::string masked = content;
    for (char& c : masked)
        if (c != '\0' && c != '\n' && !std::isspace(static_cast<unsigned char>(c))) c = '\x01';
    return masked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int kind = input.ConsumeIntegralInRange(0, 2);  // env:, file:, fd:
    const bool hex = input.ConsumeBool();
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string content = input.ConsumeRemainingBytesAsString();

    // Any value of the option: a source, or usage refused without repeating the value.
    try {
        PlanOf(hex, value);
    } catch (const Vdes::Failure& failure) {
        // A well-formed fd:N whose descriptor is not open: no key, and a message that names only
        // the source. Any other refusal is usage, and does not quote the value (it may be the key).
        if (failure.Code() == Vdes::ExitNoKey) {
            FUZZ_CHECK(value.rfind("fd:", 0) == 0);
        } else {
            FUZZ_CHECK(failure.Code() == Vdes::ExitUsage);
            try {
                PlanOf(hex, std::string(value.size(), '\x01'));
                FUZZ_CHECK(false);
            } catch (const Vdes::Failure& other) {
                FUZZ_CHECK(std::string(other.what()) == failure.what());
            }
        }
    }

    // The content through a real source of the chosen kind.
    if (kind == 2 && content.size() > 60000) return 0;  // what one pipe holds without a reader
    const Attempt attempt = LoadThrough(kind, hex, content);
    const std::string text = ExpectedText(kind, content);
    const bool too_long = text.size() > 4096;
    if (hex) {
        FUZZ_CHECK(attempt.loaded == (IsHexBlock(text) && !too_long));
    } else {
        FUZZ_CHECK(attempt.loaded == (!text.empty() && !too_long));
        if (attempt.loaded) {
            Des::TDES expected;
            expected.InitialiseString(text);
            FUZZ_CHECK(attempt.probe == Probe(expected));
        }
    }
    if (!attempt.loaded) {
        FUZZ_CHECK(attempt.code == Vdes::ExitUsage || attempt.code == Vdes::ExitNoKey);
        const Attempt masked = LoadThrough(kind, hex, Masked(content));
        FUZZ_CHECK(!masked.loaded && masked.code == attempt.code);
        FUZZ_CHECK(masked.message == attempt.message);  // the message does not depend on the key
    }
    return 0;
}
