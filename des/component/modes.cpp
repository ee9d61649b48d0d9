// SPDX-License-Identifier: MIT
// The mode layer (FIPS 81: ECB, CBC, CFB-64, OFB-64): one step on FBlock, and the bulk form,
// which is the cipher core's run (des/core/cipher_core.h) on the component's one key schedule
// and chaining register. Either way the state afterwards is that of single steps: the work
// areas come from the last block's DES call.
#include "des/core/cipher_core.h"
#include "des/des.h"

namespace Des {

using namespace detail;

namespace {

void XorBlock(TBlock& target, const TBlock& other) noexcept {
    for (std::size_t i = 0; i < 8; ++i) target[i] ^= other[i];
}

core::Mode CoreMode(TCipherMode mode) noexcept {
    switch (mode) {
    case ECB: return core::Mode::Ecb;
    case CFB: return core::Mode::Cfb64;
    case OFB: return core::Mode::Ofb;
    case CBC: break;
    }
    return core::Mode::Cbc;
}

}  // namespace


// SetCipherMode keeps FCipherMode inside the enumeration; should any other value be found, it runs
// as CBC, the mode of a new instance, so that no path hands the input back unenciphered.
void TDES::EncryptBlockMode() noexcept {
    switch (FCipherMode) {
    default:
    case CBC:
        XorBlock(FBlock, FIV);
        DES_encipher();
        FIV = FBlock;
        break;
    case ECB:
        DES_encipher();
        break;
    case CFB:
        FSaveBlock = FBlock;
        FBlock = FIV;
        DES_encipher();
        FIV = FBlock;
        FBlock = FSaveBlock;
        XorBlock(FBlock, FIV);
        FIV = FBlock;
        break;
    case OFB:
        FSaveBlock = FBlock;
        FBlock = FIV;
        DES_encipher();
        FIV = FBlock;
        FBlock = FSaveBlock;
        XorBlock(FBlock, FIV);
        break;
    }
}

void TDES::DecryptBlockMode() noexcept {
    switch (FCipherMode) {
    default:
    case CBC:
        FSaveBlock = FBlock;
        DES_decipher();
        XorBlock(FBlock, FIV);
        FIV = FSaveBlock;
        break;
    case ECB:
        DES_decipher();
        break;
    case CFB:
        FSaveBlock = FBlock;
        FBlock = FIV;
        DES_encipher();
        FIV = FBlock;
        FBlock = FSaveBlock;
        XorBlock(FBlock, FIV);
        FIV = FSaveBlock;
        break;
    case OFB:
        EncryptBlockMode();
        break;
    }
}

void TDES::EncryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    if (blocks == 0) return;
    const core::RunTrace t = core::Run(FSchedule, CoreMode(FCipherMode), core::Direction::Encrypt, {in, 8 * blocks},
                                       {out, 8 * blocks}, FIV);
    RecordWorkAreas(t.ip_input, t.pre_output);
    StoreBE64(FBlock.data(), t.last_out);
    if (FCipherMode == CFB || FCipherMode == OFB) StoreBE64(FSaveBlock.data(), t.last_in);
}

void TDES::DecryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    if (FCipherMode == OFB) {  // OFB decryption is OFB encryption
        EncryptBlocksMode(in, out, blocks);
        return;
    }
    if (blocks == 0) return;
    const core::RunTrace t = core::Run(FSchedule, CoreMode(FCipherMode), core::Direction::Decrypt, {in, 8 * blocks},
                                       {out, 8 * blocks}, FIV);
    RecordWorkAreas(t.ip_input, t.pre_output);
    StoreBE64(FBlock.data(), t.last_out);
    if (FCipherMode != ECB) StoreBE64(FSaveBlock.data(), t.last_in);
}

}  // namespace Des
