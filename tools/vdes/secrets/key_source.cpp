#include "tools/vdes/secrets/key_source.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

#include "des/wipe.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/secret_memory.h"
#include "tools/vdes/process/standard_streams.h"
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

void CheckSource(const char* option, const std::string& source, SecretKind kind) {
    int fd = 0;
    const bool valid = source == "prompt" || (StartsWith(source, "env:") && source.size() > 4) ||
                       (StartsWith(source, "file:") && source.size() > 5) ||
                       (StartsWith(source, "fd:") && ParseFd(source.substr(3), fd));
    if (!valid)
        throw Failure(ExitUsage, std::string(option) + " takes where to read the " + NameOf(kind) + " (" + SourceForms +
                                     "), never the " + NameOf(kind) + " itself: a secret on the command line shows in the "
                                     "process list");
}

[[noreturn]] void RefuseTooLong(const std::string& source, SecretKind kind, SecretText& out) {
    out.Wipe();
    throw Failure(ExitNoKey, std::string("the ") + NameOf(kind) + " from " + source + " is longer than 4096 bytes");
}

// The first line of an open descriptor, without its line break.
void ReadFirstLine(int fd, const std::string& source, SecretKind kind, SecretText& out) {
    switch (out.ReadLine(fd)) {
    case SecretText::LineRead::Line:
    case SecretText::LineRead::EndOfInput: return;
    case SecretText::LineRead::TooLong: RefuseTooLong(source, kind, out);
    case SecretText::LineRead::Error:
        throw Failure(ExitNoKey, ErrnoMessage(std::string("cannot read the ") + NameOf(kind) + " from " + source, errno));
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

void CheckKeySources(const KeyOptions& options) {
    for (const auto& [option, source] : {std::pair{"--key", &options.text_source}, std::pair{"--key-hex", &options.hex_source}})
        if (*source) CheckSecretSource(option, **source);
}

void CheckSecretSource(const char* option, const std::string& source, SecretKind kind) {
    CheckSource(option, source, kind);
    // Asked before the tool opens any file of its own, which could otherwise take that number
    // and give its first line as the key; a standard descriptor that was closed at start holds a
    // placeholder now, and is not open as far as the user is concerned.
    int fd = -1;
    if (StartsWith(source, "fd:") && ParseFd(source.substr(3), fd) && (fcntl(fd, F_GETFD) == -1 || ClosedAtStart(fd)))
        throw Failure(ExitNoKey, std::string("no ") + NameOf(kind) + ": " + source + " is not an open file descriptor");
}

const char* NameOf(SecretKind kind) { return kind == SecretKind::Key ? "key" : "passphrase"; }

void ReadKeyText(const std::string& source, bool confirm, SecretText& out, SecretKind kind) {
    out.Wipe();
    const std::string no = std::string("no ") + NameOf(kind) + ": ";
    if (source == "prompt") {
        PromptFor(kind, confirm, out);
    } else if (StartsWith(source, "env:")) {
        const char* name = source.c_str() + 4;
        const char* value = std::getenv(name);
        if (value == nullptr) throw Failure(ExitNoKey, no + "the variable " + source.substr(4) + " is not set");
        while (*value != '\0' && out.Append(*value)) ++value;
        // The tool's copy is the only one from now on: /proc/PID/environ no longer shows the key.
        WipeEnvironmentVariable(name);
        if (out.TooLong()) RefuseTooLong(source, kind, out);
    } else if (StartsWith(source, "file:")) {
        const std::string path = source.substr(5);
        // A terminal named there must not become the controlling terminal of a process without one.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw Failure(ExitNoKey, ErrnoMessage(no + "cannot open " + NameOf(kind) + " file " + path, errno));
        try {
            ReadFirstLine(fd, source, kind, out);
        } catch (...) {
            close(fd);
            throw;
        }
        close(fd);
    } else {
        int fd = -1;
        ParseFd(source.substr(3), fd);
        ReadFirstLine(fd, source, kind, out);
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

void LoadKey(Des::TDES& des, const KeyOptions& options, bool confirm) {
    const StackWipe wipe_on_return;  // what the calls below spilled there, a refused key's too
    LockInMemory(&des, sizeof des);  // its key schedule and chaining state
    SecretText text;
    if (options.hex_source) {
        ReadKeyText(*options.hex_source, confirm, text);
        text.Trim();
        // No digit at all is no key, as an empty key text is (the component's EMPTY_KEY).
        if (text.Empty()) throw Failure(ExitNoKey, "no key: the key from " + *options.hex_source + " is empty");
        Des::TBlock key{};
        LockInMemory(&key, sizeof key);
        if (!ParseHexBlock(text.Str(), key))
            throw Failure(ExitUsage, "--key-hex: the key from " + *options.hex_source + " is not 16 hex digits");
        text.Wipe();
        des.InitialiseByte(key, 8);
        Des::detail::SecureWipe(key);
        return;
    }
    if (options.text_source) {
        ReadKeyText(*options.text_source, confirm, text);
    } else {
        if (!HasTerminal())
            throw Failure(ExitNoKey, "no key: give --key or --key-hex with a source (" + std::string(SourceForms) +
                                         "); there is no terminal to prompt on");
        ReadKeyText("prompt", confirm, text);
    }
    const std::string source = options.text_source.value_or("prompt");
    if (des.InitialiseString(text.Str()) == Des::EMPTY_KEY) throw Failure(ExitNoKey, "no key: the key from " + source + " is empty");
}

}  // namespace Vdes
