// SPDX-License-Identifier: MIT
// The mode layer (FIPS 81: ECB, CBC, CFB-64, OFB-64) of the component: the cipher core's run on the
// component's one key schedule and chaining register, for any number of blocks (a single block is
// a run of one). The state afterwards is that of single steps: FBlock, FSaveBlock and the work
// areas come from the last block's DES call, which the component works out from the run's blocks.
#include "des/core/cipher_core.h"
#include "des/des.h"

namespace Des {

using namespace detail;

namespace {

core::Mode CoreMode(TCipherMode mode) noexcept {
    switch (mode) {
    case ECB: return core::Mode::Ecb;
    case CFB: return core::Mode::Cfb64;
    case OFB: return core::Mode::Ofb;
    case CBC: break;
    }
    return core::Mode::Cbc;
}

// The blocks around a run's last DES call, as big-endian words: read before the run (the chain,
// and the last two input blocks, which an in-place run overwrites) and after it (the last two
// output blocks). `prev_in` and `prev_out` stand for the chain when the run is one block long.
struct RunEnds {
    std::uint64_t chain, prev_in, last_in, prev_out = 0, last_out = 0;

    RunEnds(const TBlock& iv, const std::uint8_t* in, std::size_t blocks) noexcept
        : chain(LoadBE64(iv.data())),
          prev_in(blocks >= 2 ? LoadBE64(in + 8 * (blocks - 2)) : chain),
          last_in(LoadBE64(in + 8 * (blocks - 1))) {}

    void Finish(const std::uint8_t* out, std::size_t blocks) noexcept {
        prev_out = blocks >= 2 ? LoadBE64(out + 8 * (blocks - 2)) : chain;
        last_out = LoadBE64(out + 8 * (blocks - 1));
    }
};

}  // namespace

// SetCipherMode keeps FCipherMode inside the enumeration; should any other value be found, it runs
// as CBC, the mode of a new instance, so that no path hands the input back unenciphered.
void TDES::EncryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    if (blocks == 0) return;
    RunEnds e(FIV, in, blocks);
    core::Run(FSchedule, CoreMode(FCipherMode), core::Direction::Encrypt, {in, 8 * blocks}, {out, 8 * blocks}, FIV);
    e.Finish(out, blocks);
    // The last DES call's input and output: ECB's block; CBC's block XOR the ciphertext before it;
    // CFB's ciphertext before it (the register); OFB's output before it (the register).
    std::uint64_t des_in = e.last_in, des_out = e.last_out;
    switch (FCipherMode) {
    case ECB: break;
    case CFB:
        des_in = e.prev_out;
        des_out = e.last_out ^ e.last_in;
        break;
    case OFB:
        des_in = blocks >= 2 ? e.prev_out ^ e.prev_in : e.chain;
        des_out = e.last_out ^ e.last_in;
        break;
    default:
    case CBC: des_in = e.last_in ^ e.prev_out; break;
    }
    RecordWorkAreas(des_in, des_out);
    StoreBE64(FBlock.data(), e.last_out);
    if (FCipherMode == CFB || FCipherMode == OFB) StoreBE64(FSaveBlock.data(), e.last_in);
}

void TDES::DecryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    if (FCipherMode == OFB) {  // OFB decryption is OFB encryption
        EncryptBlocksMode(in, out, blocks);
        return;
    }
    if (blocks == 0) return;
    RunEnds e(FIV, in, blocks);
    core::Run(FSchedule, CoreMode(FCipherMode), core::Direction::Decrypt, {in, 8 * blocks}, {out, 8 * blocks}, FIV);
    e.Finish(out, blocks);
    // ECB's block; CBC deciphers its block and XORs in the ciphertext before it; CFB enciphers the
    // ciphertext before it.
    std::uint64_t des_in = e.last_in, des_out = e.last_out;
    switch (FCipherMode) {
    case ECB: break;
    case CFB:
        des_in = e.prev_in;
        des_out = e.last_out ^ e.last_in;
        break;
    default:
    case CBC: des_out = e.last_out ^ e.prev_in; break;
    }
    RecordWorkAreas(des_in, des_out);
    StoreBE64(FBlock.data(), e.last_out);
    if (FCipherMode != ECB) StoreBE64(FSaveBlock.data(), e.last_in);
}

}  // namespace Des
