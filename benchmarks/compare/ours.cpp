// SPDX-License-Identifier: MIT
// This component and its cipher core: DES through the bulk form of the component's mode layer
// (as the buffer front-ends run it), and Triple DES and CFB-8, which the component does not
// offer, through the core's runs. On the engine path taken by default, as users get it, and with
// each other path this CPU has forced in turn.
#include "benchmarks/compare/implementation.h"
#include "benchmarks/compare/our_modes.h"
#include "des/core/cipher_core.h"
#include "des/des.h"
#include "des/engine/engine_select.h"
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
    // DES keys the component only (its key setup is the figure); the core's DES schedule, for
    // CFB-8, takes the key on its first run.
    void SetKey(Cipher cipher, const std::uint8_t* key) override {
        Select();
        if (cipher == Cipher::Des) {
            des_.InitialiseByte({key, 8}, 8);
            std::copy(key, key + 8, des_key_);
            des_core_pending_ = true;
        } else {
            tdea_.Load(Des::core::Cipher::Tdea3, {key, 24});
        }
    }
    bool Run(Cipher cipher, Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data,
             std::size_t bytes) override {
        Select();
        const auto direction = decrypt ? Des::core::Direction::Decrypt : Des::core::Direction::Encrypt;
        Des::core::Block chain;
        std::copy(iv, iv + 8, chain.begin());
        if (cipher == Cipher::Tdea) {
            Des::core::Run(tdea_, ToCore(mode), direction, {data, bytes}, {data, bytes}, chain);
            return true;
        }
        if (mode == Mode::CFB8) {
            if (des_core_pending_) des_core_.Load(Des::core::Cipher::Des, {des_key_, 8});
            des_core_pending_ = false;
            Des::core::Run(des_core_, ToCore(mode), direction, {data, bytes}, {data, bytes}, chain);
            return true;
        }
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
    Des::core::Schedule tdea_, des_core_;
    std::uint8_t des_key_[8]{};
    bool des_core_pending_ = false;
};

}  // namespace

void AddOurs(Implementations& list) { list.push_back(std::make_unique<Ours>()); }

void AddOurOtherPaths(Implementations& list) {
    for (const auto path : Des::detail::kEnginePaths)
        if (path != Des::detail::DefaultEnginePath() && Des::detail::EnginePathAvailable(path))
            list.push_back(std::make_unique<Ours>(path));
}

}  // namespace Compare
