// Where the key comes from: env:NAME, file:PATH, fd:N or prompt. A key itself is never taken from
// the command line, where every user of the machine could read it in the process list.
#pragma once

#include <optional>
#include <string>

#include "des/des.h"
#include "tools/vdes/secrets/secret_text.h"

namespace Vdes {

// What a secret text is, for its prompt and messages: a key, or an openssl passphrase (--pass).
enum class SecretKind { Key, Passphrase };
const char* NameOf(SecretKind kind);

struct KeyOptions {
    std::optional<std::string> text_source;  // --key: key text, folded by the component
    std::optional<std::string> hex_source;   // --key-hex: 16 hex digits, the 8 key bytes
};

// Checks the form of the sources now, before any work: throws Failure(ExitUsage) for a value that
// is not a source (without repeating it: it may be the key), and Failure(ExitNoKey) for fd:N when
// descriptor N is not open (checked before the tool opens files that could take its number).
void CheckKeySources(const KeyOptions& options);
// The same for another secret's source, such as --pass.
void CheckSecretSource(const char* option, const std::string& source, SecretKind kind = SecretKind::Key);

// Reads the key (or passphrase) from its source into `out`: the variable's value; the first line of the file or
// descriptor, without its line break; or a line typed at the terminal with echo off (typed twice
// when `confirm`). With no source given, prompts when there is a terminal. Throws
// Failure(ExitNoKey) when no key can be had.
void ReadKeyText(const std::string& source, bool confirm, SecretText& out, SecretKind kind = SecretKind::Key);

// Reads the key and loads it into `des`, whose memory it locks (best effort, see secret_memory.h);
// the copies the tool made are wiped before it returns, and an env:NAME value is wiped from the
// environment once read. Throws Failure(ExitUsage) for --key-hex that is not 16 hex digits,
// Failure(ExitNoKey) for an empty key (a --key-hex source without a digit too) or none at all.
void LoadKey(Des::TDES& des, const KeyOptions& options, bool confirm);

}  // namespace Vdes
