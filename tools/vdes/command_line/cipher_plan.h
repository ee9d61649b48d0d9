// SPDX-License-Identifier: MIT
// The options of encrypt, decrypt and mac parsed into a plan, and checked, once: every option's
// rule is here and nowhere else, and the run parses nothing again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vdes/command_line/cipher_arguments.h"
#include "tools/vdes/run/plan.h"
#include "tools/vdes/secrets/key_source.h"

namespace Vdes {

// What --cipher names: the cipher, and the mode when the name has one (des-ede3-cbc does; des,
// des-ede, des-ede3 and des3 leave it to -m).
struct CipherChoice {
    Des::Algorithm algorithm;
    std::optional<Des::Mode> mode;
};

// --cipher takes every name Des::CipherNamed takes; throws Failure(ExitUsage) for another.
CipherChoice ParseCipherOption(const std::string& name);

// Throws Failure(ExitUsage) naming the option for a value or a combination that cannot work.
CipherPlan MakeCipherPlan(Operation operation, const CipherArguments& arguments);

// -k, --key-hex or --key-text (at most one given; none: the prompt), for a key of `length` bytes;
// with none, a --key-hex key's digits give the length (and so the cipher), any other key is des's.
KeyPlan MakeKeyPlan(const std::optional<std::string>& folded, const std::optional<std::string>& hex,
                    const std::optional<std::string>& text, std::optional<std::size_t> length);

// What the plan does that the command line may not have meant, one line each for stderr (none
// when -q): an IV that ecb ignores, an --iv text of 16 hex digits.
std::vector<std::string> PlanWarnings(const CipherArguments& arguments, const CipherPlan& plan);

// Failure(ExitNoKey) for a key or passphrase source fd:N that is not open: asked before the run
// opens any file, which could take the number.
void CheckSourcesOpen(const CipherPlan& plan);

}  // namespace Vdes
