// SPDX-License-Identifier: MIT
#include "tools/vdes/secrets/key_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

#include "des/secure_wipe.h"
#include "des/text_fold.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/secret_memory.h"
#include "tools/vdes/process/standard_streams.h"
#include "tools/vdes/secrets/secret_file.h"
#include "tools/vdes/secrets/terminal_prompt.h"

namespace Vdes {

namespace {

constexpr const char* SourceForms = "env:NAME, file:PATH, fd:N or prompt";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool ParseFd(const std::string& digits, int& fd) {
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, fd);
    return error == std::errc{} && stop == end && fd >= 0;
}

[[noreturn]] void RefuseTooLong(const std::string& source, SecretKind kind, SecretText& out) {
    out.Wipe();
    throw Failure(ExitNoKey, std::string("the ") + NameOf(kind) + " from " + source + " is longer than 4096 bytes");
}

// The first line of an open descriptor, without its line break.
void ReadFirstLine(int fd, const std::string& source, SecretKind kind, LineRule rule, SecretText& out) {
    const auto read = rule == LineRule::Openssl ? out.ReadOpensslLine(fd) : out.ReadLine(fd);
    switch (read) {
    case SecretText::LineRead::Line: return;
    case SecretText::LineRead::EndOfInput:
        // openssl reads no passphrase from an input without a byte (an empty line is one).
        if (rule == LineRule::Openssl && out.Empty())
            throw Failure(ExitNoKey, std::string("no ") + NameOf(kind) + ": " + source + " holds no line");
        return;
    case SecretText::LineRead::TooLong: RefuseTooLong(source, kind, out);
    case SecretText::LineRead::Error:
        throw Failure(ExitNoKey, std::string("cannot read the ") + NameOf(kind) + " from " + source, errno);
    }
}

void PromptFor(SecretKind kind, bool confirm, SecretText& out) {
    const bool key = kind == SecretKind::Key;
    PromptNoEcho(key ? "Key: " : "Passphrase: ", out, NameOf(kind));
    if (!confirm) return;
    SecretText again;
    PromptNoEcho(key ? "Key again: " : "Passphrase again: ", again, NameOf(kind));
    if (!(again == out)) {
        out.Wipe();
        throw Failure(ExitNoKey, std::string("the two ") + (key ? "keys" : "passphrases") + " typed differ");
    }
}

}  // namespace

SecretSource ParseSecretSource(const char* option, const std::string& text, SecretKind kind) {
    SecretSource source;
    source.text = text;
    if (text == "prompt") return source;
    if (StartsWith(text, "env:") && text.size() > 4) {
        source.kind = SecretSource::Kind::Env;
        source.where = text.substr(4);
        return source;
    }
    if (StartsWith(text, "file:") && text.size() > 5) {
        source.kind = SecretSource::Kind::File;
        source.where = text.substr(5);
        return source;
    }
    if (StartsWith(text, "fd:") && ParseFd(text.substr(3), source.fd)) {
        source.kind = SecretSource::Kind::Fd;
        return source;
    }
    throw Failure(ExitUsage, std::string(option) + " takes where to read the " + NameOf(kind) + " (" + SourceForms +
                                 "), never the " + NameOf(kind) + " itself: a secret on the command line shows in the "
                                 "process list");
}

void CheckSourceOpen(const SecretSource& source, SecretKind kind) {
    // Asked before the tool opens any file of its own, which could otherwise take that number
    // and give its first line as the key; a standard descriptor that was closed at start holds a
    // placeholder now, and is not open as far as the user is concerned.
    if (source.kind == SecretSource::Kind::Fd && (fcntl(source.fd, F_GETFD) == -1 || ClosedAtStart(source.fd)))
        throw Failure(ExitNoKey, std::string("no ") + NameOf(kind) + ": " + source.text + " is not an open file descriptor");
}

const char* NameOf(SecretKind kind) { return kind == SecretKind::Key ? "key" : "passphrase"; }

void ReadSecret(const SecretSource& source, bool confirm, SecretText& out, SecretKind kind, LineRule rule) {
    out.Wipe();
    const std::string no = std::string("no ") + NameOf(kind) + ": ";
    switch (source.kind) {
    case SecretSource::Kind::Prompt: PromptFor(kind, confirm, out); return;
    case SecretSource::Kind::Env: {
        const char* value = std::getenv(source.where.c_str());
        if (value == nullptr) throw Failure(ExitNoKey, no + "the variable " + source.where + " is not set");
        while (*value != '\0' && out.Append(*value)) ++value;
        // The tool's copy is the only one from now on: /proc/PID/environ no longer shows the key.
        WipeEnvironmentVariable(source.where.c_str());
        if (out.TooLong()) RefuseTooLong(source.text, kind, out);
        return;
    }
    case SecretSource::Kind::File: {
        const int fd = OpenSecretFile(source.where, source.text, kind);
        try {
            ReadFirstLine(fd, source.text, kind, rule, out);
        } catch (...) {
            close(fd);
            throw;
        }
        close(fd);
        return;
    }
    case SecretSource::Kind::Fd: ReadFirstLine(source.fd, source.text, kind, rule, out); return;
    }
}

namespace {
// Wipes the stack below its owner's frame when the owner returns or throws, after its other
// locals are gone (declare it first).
struct StackWipe {
    StackWipe() = default;
    StackWipe(const StackWipe&) = delete;
    StackWipe& operator=(const StackWipe&) = delete;
    ~StackWipe() { WipeStackBelow(); }
};
}  // namespace

KeyBytes::KeyBytes() { LockInMemory(bytes_.data(), bytes_.size()); }

KeyBytes::~KeyBytes() { Des::SecureWipe(bytes_); }

Des::Algorithm CipherOfKeyLength(std::size_t length) {
    return length == 24 ? Des::Algorithm::DesEde3 : length == 16 ? Des::Algorithm::DesEde : Des::Algorithm::Des;
}

namespace {
// A key text read as text that could be a key in hex: the key's bytes stay what the option says,
// the warning names the option that reads hex.
void WarnIfHex(const KeyPlan& key, const SecretSource& source, const SecretText& text) {
    std::string_view digits = text.Str();
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
    if (!LooksLikeHex(digits, {8, 16, 24})) return;
    const std::string read_as = key.form == KeyForm::Folded ? "folded onto 8 bytes" : "its bytes taken as they are";
    std::fprintf(stderr, "vdes: warning: the key from %s is %zu hex digits, read as text (%s): for a key in hex, give "
                         "--key-hex %s\n",
                 source.text.c_str(), digits.size(), read_as.c_str(), source.text.c_str());
}
}  // namespace

void ReadKey(const KeyPlan& key, bool confirm, KeyBytes& out, bool quiet) {
    const StackWipe wipe_on_return;  // what the calls below spilled there, a refused key's too
    if (!key.source && !HasTerminal())
        throw Failure(ExitNoKey, "no key: give --key, --key-hex or --key-text with a source (" + std::string(SourceForms) +
                                     "); there is no terminal to prompt on");
    const SecretSource source = key.source.value_or(SecretSource{});
    SecretText text;
    ReadSecret(source, confirm, text, SecretKind::Key);
    if (key.form == KeyForm::Hex) text.Trim();
    // No digit at all is no key, as an empty key text is (the component's EMPTY_KEY).
    if (text.Empty()) throw Failure(ExitNoKey, "no key: the key from " + source.text + " is empty");
    if (key.form != KeyForm::Hex && !quiet) WarnIfHex(key, source, text);
    const std::size_t digits = text.Str().size();
    // An open length takes the key's: 16, 32 or 48 digits (anything else is refused as 16 would be).
    const std::size_t length = key.length ? *key.length : digits == 48 ? 24 : digits == 32 ? 16 : 8;
    out.Resize(length);
    switch (key.form) {
    case KeyForm::Hex:
        if (!ParseHex(text.Str(), out.Bytes()))
            throw Failure(ExitUsage, key.option + ": the key from " + source.text + " is not " +
                                         (key.length ? std::to_string(2 * length) : "16, 32 or 48") + " hex digits");
        break;
    case KeyForm::Text: {
        const std::size_t n = std::min(text.Str().size(), length);
        std::fill(out.Bytes().begin(), out.Bytes().end(), std::uint8_t{0});
        std::copy_n(text.Str().begin(), n, out.Bytes().begin());
        break;
    }
    case KeyForm::Folded: {
        Des::Block folded{};
        Des::FoldOntoBlock(text.Str(), folded);
        std::copy(folded.begin(), folded.end(), out.Bytes().begin());
        Des::SecureWipe(folded);
        break;
    }
    }
}

}  // namespace Vdes
