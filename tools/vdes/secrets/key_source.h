// SPDX-License-Identifier: MIT
// Where a key or passphrase comes from: env:NAME, file:PATH, fd:N or prompt. A secret itself is
// never taken from the command line, where every user of the machine could read it in the
// process list. A source is parsed once, from its option, into a SecretSource.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "des/cipher.h"
#include "tools/vdes/secrets/secret_text.h"

namespace Vdes {

// What a secret text is, for its prompt and messages: a key, or a passphrase (--pass).
enum class SecretKind { Key, Passphrase };
const char* NameOf(SecretKind kind);

struct SecretSource {
    enum class Kind { Env, File, Fd, Prompt };
    Kind kind = Kind::Prompt;
    std::string where;  // the variable's name or the file's path
    int fd = -1;
    std::string text = "prompt";  // as given ("env:NAME"), for messages
};

// How the first line of a file: or fd: source is read: the tool's way (up to 4096 bytes, a CR LF
// line end taken off), or openssl's for -pass (see SecretText::ReadOpensslLine).
enum class LineRule { Vdes, Openssl };

// The source `text` of `option`. Throws Failure(ExitUsage) for a value that is not a source,
// without repeating it (it may be the secret itself).
SecretSource ParseSecretSource(const char* option, const std::string& text, SecretKind kind);

// Throws Failure(ExitNoKey) for fd:N when descriptor N is not open (asked before the tool opens
// files that could take its number; a standard descriptor closed at start is not open).
void CheckSourceOpen(const SecretSource& source, SecretKind kind);

// Reads the secret from its source into `out`: the variable's value (then wiped from the
// environment); the first line of the file or descriptor, read by `rule`; or a line typed at the
// terminal with echo off (typed twice when `confirm`). Throws Failure(ExitNoKey) when it cannot be
// had. An empty text is the caller's to judge.
void ReadSecret(const SecretSource& source, bool confirm, SecretText& out, SecretKind kind,
                LineRule rule = LineRule::Vdes);

// How a key text becomes the key:
//   Folded  -k: any length, folded onto the key by XOR (the component's rule)
//   Hex     --key-hex: hex digits, the key bytes themselves
//   Text    --key-text: the text's first bytes, zero-padded when shorter (as crypto-js, PHP's
//           openssl_encrypt and Java's DESKeySpec take a text key)
enum class KeyForm { Folded, Hex, Text };

struct KeyPlan {
    KeyForm form = KeyForm::Folded;
    std::optional<SecretSource> source;  // none: prompt, where there is a terminal
    // The cipher's: 8, 16 or 24 bytes (Folded: 8). None (Hex only): as many as the digits give,
    // 8, 16 or 24, and the key's length names the cipher.
    std::optional<std::size_t> length = 8;
    std::string option = "--key";  // as messages name it
};

// The cipher a key of `length` bytes (8, 16 or 24) is for: des, des-ede or des-ede3.
Des::Algorithm CipherOfKeyLength(std::size_t length);

// A key of up to 24 bytes in memory kept out of swap (best effort, see secret_memory.h), wiped
// when it goes away.
class KeyBytes {
public:
    KeyBytes();
    ~KeyBytes();
    KeyBytes(const KeyBytes&) = delete;
    KeyBytes& operator=(const KeyBytes&) = delete;
    std::span<std::uint8_t> Bytes() noexcept { return std::span(bytes_).first(length_); }
    std::span<const std::uint8_t> Bytes() const noexcept { return std::span(bytes_).first(length_); }
    void Resize(std::size_t length) noexcept { length_ = length; }
    // The whole storage, whatever the length.
    void* Data() noexcept { return bytes_.data(); }
    static constexpr std::size_t Capacity() noexcept { return 24; }

private:
    std::array<std::uint8_t, 24> bytes_{};
    std::size_t length_ = 0;
};

// Reads the key of `key.length` bytes into `out`; the copies the tool made of its text are wiped
// before it returns. Throws Failure(ExitUsage) for a --key-hex key that is not 2 * length hex
// digits (16, 32 or 48 when the length is open), Failure(ExitNoKey) for an empty key (a
// --key-hex source without a digit too) or none at all. Unless `quiet`, warns on stderr when a
// key text that is not read as hex (-k, --key-text) looks like the hex digits of a key.
void ReadKey(const KeyPlan& key, bool confirm, KeyBytes& out, bool quiet = false);

}  // namespace Vdes
