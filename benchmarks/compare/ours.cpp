// This component, through the bulk form of its mode layer, with one engine path forced.
#include "benchmarks/compare/implementation.h"
#include "benchmarks/compare/our_modes.h"
#include "des/des.h"
#include "des/engine_select.h"

namespace Des {
// The benchmark reaches the bulk form of the mode layer, as the buffer front-ends do.
struct TDESInspector {
    explicit TDESInspector(TDES& d) : des(d) {}
    TDES& des;
    void Encrypt(std::uint8_t* data, std::size_t blocks) { des.EncryptBlocksMode(data, data, blocks); }
    void Decrypt(std::uint8_t* data, std::size_t blocks) { des.DecryptBlocksMode(data, data, blocks); }
};
}  // namespace Des

namespace Compare {

namespace {

class Ours : public Implementation {
public:
    explicit Ours(Des::detail::EnginePath path) : path_(path) {}
    std::string Name() const override { return std::string("ours/") + Des::detail::EnginePathName(path_); }
    void SetKey(const std::uint8_t* key) override {
        Des::detail::ForceEnginePath(path_);
        des_.InitialiseByte({key, 8}, 8);
    }
    bool Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) override {
        Des::detail::ForceEnginePath(path_);
        des_.SetCipherMode(ToDes(mode));
        des_.LoadIVByte({iv, 8}, 8);
        Des::TDESInspector s(des_);
        decrypt ? s.Decrypt(data, bytes / 8) : s.Encrypt(data, bytes / 8);
        return true;
    }

private:
    Des::detail::EnginePath path_;
    Des::TDES des_;
};

}  // namespace

void AddOurs(Implementations& list) {
    for (const auto path : Des::detail::kEnginePaths)
        if (Des::detail::EnginePathAvailable(path)) list.push_back(std::make_unique<Ours>(path));
}

}  // namespace Compare
