// SPDX-License-Identifier: MIT
// kcv and version.
#include "des/cipher.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/run/commands.h"
#include "tools/vdes/run/engine_notice.h"

namespace Vdes {

namespace {
void Print(const std::string& line) { WriteAll(1, line.data(), line.size(), "standard output"); }
}  // namespace

int RunKcv(const KeyPlan& key) {
    KeyBytes bytes;
    ReadKey(key, false, bytes);
    const std::array<std::uint8_t, 3> check = Des::KeyCheckValue(CipherOfKeyLength(bytes.Bytes().size()), bytes.Bytes());
    Print(HexOf(check) + "\n");
    return ExitOk;
}

int RunVersion() {
    Print("vdes " VDES_VERSION " (TDES component " + std::string(Des::LibraryVersion()) + ")\n" + EngineLine());
    return ExitOk;
}

}  // namespace Vdes
