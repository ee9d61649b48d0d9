// The serial modes: CBC, CFB-64 and OFB encryption, and CFB-8 encryption, on the scalar engine.
//
// The chaining value is kept in the initial-permutation domain. IP is linear, so
// IP(P ^ V) = IP(P) ^ IP(V), and the pre-output of one block is IP of its output: the chain then
// runs through the rounds alone, and IP and IP^-1 of the data run beside it. TDEA's three stages
// follow each other in the round domain too, so a block leaves it only once, after 48 rounds.
#include "des/core/plan.h"
#include "des/core/runs.h"

namespace Des::core::internal {

using namespace detail;

namespace {

// One loop per serial mode, so that the mode is not re-tested per block. From block to block the
// chain stays in the round domain (IP and E are linear), so that only XORs stand between one
// block's rounds and the next; IP and E of the data, and their inverses, run beside it, and OFB,
// whose output is the data XOR the DES output, needs only the inverses. The trace needs the last
// block's DES input and pre-output, so that block runs on its own after the loop.
template <unsigned S, Mode M>
RunTrace SerialEncryptRun(const ScalarPlan& plan, Block& chain_block, const std::uint8_t* in, std::uint8_t* out,
                          std::size_t blocks) noexcept {
    const RoundTables tables = LoadRoundTables();
    ExpandedBlock chain = ExpandBlock(InitialPermutation(LoadBE64(chain_block.data())));
    // CBC feeds IP and E of the data into the rounds, so it takes them one block ahead: they then
    // run during the rounds before instead of holding up the rounds that need them. CFB needs
    // them only after its rounds.
    ExpandedBlock ahead = M == Mode::Cbc ? InitialPermutationExpanded(LoadBE64(in)) : ExpandedBlock{};
    // One block: its DES input y and pre-output z; returns its output block.
    const auto block = [&](const std::uint8_t* src, ExpandedBlock& y, ExpandedBlock& z, bool last) {
        const std::uint64_t data = LoadBE64(src);
        if constexpr (M == Mode::Cbc) {
            y = ahead ^ chain;
            if (!last) ahead = InitialPermutationExpanded(LoadBE64(src + 8));
        } else {
            y = chain;
        }
        z = StageRounds<S>(y, plan, tables);
        if constexpr (M == Mode::Cbc) chain = z;
        if constexpr (M == Mode::Cfb64) chain = InitialPermutationExpanded(data) ^ z;
        if constexpr (M == Mode::Ofb) chain = z;
        const std::uint64_t des_out = FinalPermutationExpanded(z);
        return M == Mode::Cbc ? des_out : data ^ des_out;
    };
    for (std::size_t i = 0; i + 1 < blocks; ++i, in += 8, out += 8) {
        ExpandedBlock y, z;
        StoreBE64(out, block(in, y, z, false));
    }
    RunTrace t;
    ExpandedBlock y, z;
    t.last_in = LoadBE64(in);
    t.last_out = block(in, y, z, true);
    StoreBE64(out, t.last_out);
    if constexpr (S == 1) {
        t.ip_input = CompressBlock(y);
        t.pre_output = CompressBlock(z);
    }
    StoreBE64(chain_block.data(), FinalPermutation(CompressBlock(chain)));
    return t;
}

template <unsigned S>
RunTrace SerialRunOf(const ScalarPlan& plan, Mode mode, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks, Block& chain) noexcept {
    switch (mode) {
    case Mode::Cbc: return SerialEncryptRun<S, Mode::Cbc>(plan, chain, in, out, blocks);
    case Mode::Cfb64: return SerialEncryptRun<S, Mode::Cfb64>(plan, chain, in, out, blocks);
    default: return SerialEncryptRun<S, Mode::Ofb>(plan, chain, in, out, blocks);
    }
}

// One byte a DES call: the register's encryption gives the key byte, and the ciphertext byte
// shifts into the register.
template <unsigned S>
void Cfb8Encrypt(const ScalarPlan& plan, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes,
                 Block& chain) noexcept {
    const RoundTables tables = LoadRoundTables();
    std::uint64_t reg = LoadBE64(chain.data());
    for (std::size_t i = 0; i < bytes; ++i) {
        const ExpandedBlock z = StageRounds<S>(Tagged(InitialPermutationExpanded(reg)), plan, tables);
        const auto c = static_cast<std::uint8_t>(in[i] ^ (FinalPermutationExpanded(z) >> 56));
        out[i] = c;
        reg = (reg << 8) | c;
    }
    StoreBE64(chain.data(), reg);
}

}  // namespace

RunTrace SerialRun(Keys keys, Mode mode, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   Block& chain) noexcept {
    const ScalarPlan plan = ScalarPlanOf(keys, false);
    return keys.Stages() == 1 ? SerialRunOf<1>(plan, mode, in, out, blocks, chain)
                              : SerialRunOf<3>(plan, mode, in, out, blocks, chain);
}

void Cfb8EncryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, Block& chain) noexcept {
    const ScalarPlan plan = ScalarPlanOf(keys, false);
    if (keys.Stages() == 1) Cfb8Encrypt<1>(plan, in, out, bytes, chain);
    else Cfb8Encrypt<3>(plan, in, out, bytes, chain);
}

}  // namespace Des::core::internal
