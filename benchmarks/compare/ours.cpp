// This component, through the bulk form of its mode layer: on the engine path it takes by
// default, as users get it, and with each other path this CPU has forced in turn.
#include "benchmarks/compare/implementation.h"
#include "benchmarks/compare/our_modes.h"
#include "des/des.h"
#include "des/engine_select.h"
#include "tests/tdes_inspector.h"

namespace Compare {

namespace {

using Des::detail::EnginePath;

class Ours : public Implementation {
public:
    // No path: the default one, nothing forced.
    Ours() = default;
    explicit Ours(EnginePath path) : path_(path), forced_(true) {}
    std::string Name() const override {
        return forced_ ? std::string("ours/") + Des::detail::EnginePathName(path_) : std::string(kOursName);
    }
    void SetKey(const std::uint8_t* key) override {
        Select();
        des_.InitialiseByte({key, 8}, 8);
    }
    bool Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) override {
        Select();
        des_.SetCipherMode(ToDes(mode));
        des_.LoadIVByte({iv, 8}, 8);
        Des::TDESInspector s(des_);
        decrypt ? s.DecryptBlocks(data, data, bytes / 8) : s.EncryptBlocks(data, data, bytes / 8);
        return true;
    }

private:
    void Select() const {
        if (forced_) Des::detail::ForceEnginePath(path_);
        else Des::detail::UnforceEnginePath();
    }

    EnginePath path_{};
    bool forced_ = false;
    Des::TDES des_;
};

}  // namespace

void AddOurs(Implementations& list) { list.push_back(std::make_unique<Ours>()); }

void AddOurOtherPaths(Implementations& list) {
    for (const auto path : Des::detail::kEnginePaths)
        if (path != Des::detail::DefaultEnginePath() && Des::detail::EnginePathAvailable(path))
            list.push_back(std::make_unique<Ours>(path));
}

}  // namespace Compare
