// SPDX-License-Identifier: MIT
// The options of encrypt, decrypt and mac parsed into a plan, and checked, once: every option's
// rule is here and nowhere else, and the run parses nothing again.
#pragma once

#include <optional>
#include <string>

#include "tools/vdes/command_line/cipher_arguments.h"
#include "tools/vdes/run/plan.h"
#include "tools/vdes/secrets/key_source.h"

namespace Vdes {

// --cipher: des, des-ede or des-ede3; throws Failure(ExitUsage) for another name.
Des::Algorithm CipherNamed(const std::string& name);

// Throws Failure(ExitUsage) naming the option for a value or a combination that cannot work.
CipherPlan MakeCipherPlan(Operation operation, const CipherArguments& arguments);

// -k, --key-hex or --key-text (at most one given; none: the prompt), for a key of `length` bytes.
KeyPlan MakeKeyPlan(const std::optional<std::string>& folded, const std::optional<std::string>& hex,
                    const std::optional<std::string>& text, std::size_t length);

// Failure(ExitNoKey) for a key or passphrase source fd:N that is not open: asked before the run
// opens any file, which could take the number.
void CheckSourcesOpen(const CipherPlan& plan);

}  // namespace Vdes
