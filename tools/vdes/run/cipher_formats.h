// How the format options of encrypt, decrypt and mac combine with each other and with the mode:
// what is refused before any work, and the padding scheme a run uses.
#pragma once

#include <memory>
#include <string>

#include "des/des.h"
#include "tools/vdes/formats/padding_scheme.h"
#include "tools/vdes/run/commands.h"

namespace Vdes {

// Throws Failure(ExitUsage) for a combination that cannot work: --pass with a key or IV, --kdf,
// --iter or --salt-hex without --pass, --base64 with --text, an unknown padding or derivation, a
// MAC width FIPS 113 does not allow, FILE... with -i (or with -o and more than one FILE), and a
// decryption under --pass whose derivation cannot be found from its padding.
void CheckFormatChoices(const CipherOptions& options, Des::TCipherMode mode);

// The --padding name, or the default: pkcs7, or none under --pass in CFB and OFB (as openssl).
std::string PaddingName(const CipherOptions& options, Des::TCipherMode mode);

std::unique_ptr<PaddingScheme> ChosenPadding(const CipherOptions& options, Des::TCipherMode mode);

}  // namespace Vdes
