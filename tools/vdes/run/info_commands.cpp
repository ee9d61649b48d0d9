// kcv and version.
#include "des/des.h"
#include "des/wipe.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/run/commands.h"
#include "tools/vdes/run/engine_notice.h"
#include "vcl/sysutils.h"

namespace Vdes {

namespace {
void Print(const std::string& line) { WriteAll(1, line.data(), line.size(), "standard output"); }
}  // namespace

int RunKcv(const KeyPlan& key) {
    Des::TDES des(nullptr);
    LoadKey(des, key, false);
    des.SetCipherMode(Des::ECB);
    const Des::TBlock zero{};
    Des::TBlock check{};
    des.EncryptBlock(zero, check);
    des.Burn();
    const std::string line = Vcl::IntToHex(std::uint64_t{check[0]} << 16 | std::uint64_t{check[1]} << 8 | check[2], 6) + "\n";
    Des::detail::SecureWipe(check);  // the rest of the block says more about the key than 3 bytes
    Print(line);
    return ExitOk;
}

int RunVersion() {
    const Des::TDES des(nullptr);
    Print("vdes " VDES_VERSION " (TDES component " + des.GetVersion() + ")\n" + EngineLine());
    return ExitOk;
}

}  // namespace Vdes
