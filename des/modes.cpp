// The mode layer (FIPS 81: ECB, CBC, CFB-64, OFB-64): one step on FBlock, and the bulk form.
//
// The bulk form keeps the chaining value in the initial-permutation domain. IP is linear, so
// IP(P ^ V) = IP(P) ^ IP(V), and the pre-output of one block is IP of its output: the chain then
// runs through the rounds alone, and IP and IP^-1 of the data run beside it.
#include "des/des.h"

namespace Des {

using namespace detail;

namespace {

void XorBlock(TBlock& target, const TBlock& other) noexcept {
    for (std::size_t i = 0; i < 8; ++i) target[i] ^= other[i];
}

}  // namespace


void TDES::EncryptBlockMode() noexcept {
    switch (FCipherMode) {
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

namespace {

// What a run of blocks leaves behind: the last DES call's IP-domain input and pre-output, and
// the last block read and written.
struct RunTrace {
    std::uint64_t y = 0, z = 0, last_in = 0, last_out = 0;
};

// One loop per mode and direction, so that the mode is not re-tested per block. `v` is the
// chaining value in the IP domain, advanced in place.
template <TCipherMode Mode>
RunTrace EncryptRun(const KeySchedule& ks, std::uint64_t& v, const std::uint8_t* in, std::uint8_t* out,
                    std::size_t blocks) noexcept {
    RunTrace t;
    for (std::size_t i = 0; i < blocks; ++i, in += 8, out += 8) {
        t.last_in = LoadBE64(in);
        const std::uint64_t p = InitialPermutation(t.last_in);
        std::uint64_t c = 0;  // IP of the ciphertext block
        if constexpr (Mode == ECB) { t.y = p;     t.z = Rounds(t.y, ks.encrypt); c = t.z; }
        if constexpr (Mode == CBC) { t.y = p ^ v; t.z = Rounds(t.y, ks.encrypt); c = t.z; v = c; }
        if constexpr (Mode == CFB) { t.y = v;     t.z = Rounds(t.y, ks.encrypt); c = p ^ t.z; v = c; }
        if constexpr (Mode == OFB) { t.y = v;     t.z = Rounds(t.y, ks.encrypt); c = p ^ t.z; v = t.z; }
        t.last_out = FinalPermutation(c);
        StoreBE64(out, t.last_out);
    }
    return t;
}

template <TCipherMode Mode>
RunTrace DecryptRun(const KeySchedule& ks, std::uint64_t& v, const std::uint8_t* in, std::uint8_t* out,
                    std::size_t blocks) noexcept {
    RunTrace t;
    for (std::size_t i = 0; i < blocks; ++i, in += 8, out += 8) {
        t.last_in = LoadBE64(in);
        const std::uint64_t c = InitialPermutation(t.last_in);
        std::uint64_t p = 0;  // IP of the plaintext block
        if constexpr (Mode == ECB) { t.y = c; t.z = Rounds(t.y, ks.decrypt); p = t.z; }
        if constexpr (Mode == CBC) { t.y = c; t.z = Rounds(t.y, ks.decrypt); p = t.z ^ v; v = c; }
        if constexpr (Mode == CFB) { t.y = v; t.z = Rounds(t.y, ks.encrypt); p = t.z ^ c; v = c; }
        t.last_out = FinalPermutation(p);
        StoreBE64(out, t.last_out);
    }
    return t;
}

}  // namespace

void TDES::EncryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    if (blocks == 0) return;
    std::uint64_t v = InitialPermutation(LoadBE64(FIV.data()));
    RunTrace t;
    switch (FCipherMode) {
    case CBC: t = EncryptRun<CBC>(FSchedule, v, in, out, blocks); break;
    case ECB: t = EncryptRun<ECB>(FSchedule, v, in, out, blocks); break;
    case CFB: t = EncryptRun<CFB>(FSchedule, v, in, out, blocks); break;
    case OFB: t = EncryptRun<OFB>(FSchedule, v, in, out, blocks); break;
    }
    RecordWorkAreas(t.y, t.z);
    StoreBE64(FBlock.data(), t.last_out);
    if (FCipherMode != ECB) StoreBE64(FIV.data(), FinalPermutation(v));
    if (FCipherMode == CFB || FCipherMode == OFB) StoreBE64(FSaveBlock.data(), t.last_in);
}

void TDES::DecryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    if (FCipherMode == OFB) {  // OFB decryption is OFB encryption
        EncryptBlocksMode(in, out, blocks);
        return;
    }
    if (blocks == 0) return;
    std::uint64_t v = InitialPermutation(LoadBE64(FIV.data()));
    RunTrace t;
    switch (FCipherMode) {
    case CBC: t = DecryptRun<CBC>(FSchedule, v, in, out, blocks); break;
    case ECB: t = DecryptRun<ECB>(FSchedule, v, in, out, blocks); break;
    case CFB: t = DecryptRun<CFB>(FSchedule, v, in, out, blocks); break;
    case OFB: break;
    }
    RecordWorkAreas(t.y, t.z);
    StoreBE64(FBlock.data(), t.last_out);
    if (FCipherMode != ECB) {
        StoreBE64(FSaveBlock.data(), t.last_in);
        FIV = FSaveBlock;
    }
}

}  // namespace Des
