// SPDX-License-Identifier: MIT
// TDES: key and IV loading (the key schedule through the core's), single blocks, Burn, version.
#include <algorithm>

#include "des/core/cipher_core.h"
#include "des/core/fold.h"
#include "des/core/wipe.h"
#include "des/des.h"
#include "des/version.h"

namespace Des {

namespace {

// The first `count` bytes of `bytes`, with a count past the end cut to the end.
std::span<const std::uint8_t> Leading(std::span<const std::uint8_t> bytes, int count) noexcept {
    if (count <= 0) return {};
    return bytes.first(std::min(bytes.size(), static_cast<std::size_t>(count)));
}

std::span<const std::uint8_t> AsBytes(const std::string& text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Burn keeps the work buffer (a caller may still read it); an object that ends takes it along.
TDES::~TDES() {
    Burn();
    detail::SecureWipe(FBuffer);
}

void TDES::SetKey(const TBlock& key) noexcept {
    const core::KeyBits bits{FSubKeys, FC, FD};
    core::BuildKeySchedule(key.data(), FSchedule, bits);
}

void TDES::FoldKey(std::span<const std::uint8_t> bytes) {
    TBlock key = core::FoldOntoBlock(bytes);
    SetKey(key);
    detail::SecureWipe(key);
    // The schedule's frames below this one held key bits (some 150 bytes deep). A lazily bound
    // first call would spill registers deeper: the library binds at load, and Burn wipes deeper.
    detail::SecureWipeStackBelow<512>();
    FKeySet = true;
}

int TDES::InitialiseString(const std::string& key) {
    if (key.empty()) return EMPTY_KEY;
    FoldKey(AsBytes(key));
    return OK;
}

int TDES::InitialiseByte(std::span<const std::uint8_t> key, int count) {
    if (count == 0) return EMPTY_KEY;
    FoldKey(Leading(key, count));
    return OK;
}

void TDES::LoadIVString(const std::string& iv) {
    FIV = core::FoldOntoBlock(AsBytes(iv));
    FIVSet = true;
}

void TDES::LoadIVByte(std::span<const std::uint8_t> iv, int count) {
    FIV = core::FoldOntoBlock(Leading(iv, count));
    FIVSet = true;
}

int TDES::CheckKeyAndIV() const noexcept {
    if (!FKeySet) return KEY_NOT_SET;
    if (FCipherMode != ECB && !FIVSet) return IV_NOT_SET;
    return OK;
}

int TDES::EncryptBlock(const TBlock& in, TBlock& out) {
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    EncryptBlocksMode(in.data(), out.data(), 1);
    return OK;
}

int TDES::DecryptBlock(const TBlock& in, TBlock& out) {
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    DecryptBlocksMode(in.data(), out.data(), 1);
    return OK;
}

void TDES::Burn() {
    using detail::SecureWipe;
    SecureWipe(FKeySet);
    SecureWipe(FIVSet);
    SecureWipe(FIV);
    SecureWipe(FSaveBlock);
    SecureWipe(FSubKeys);
    SecureWipe(FC);
    SecureWipe(FD);
    SecureWipe(FInBits);
    SecureWipe(FOutBits);
    SecureWipe(FL);
    SecureWipe(FR);
    SecureWipe(FRoundOut);
    SecureWipe(FBlock);
    SecureWipe(FSchedule);
    // The frames the engines left below the caller's (a copy of the subkeys on the scalar path,
    // the blocks in bitsliced form on the others: up to some 10 KiB deep), for calls made from
    // the depth Burn is called at.
    detail::SecureWipeStackBelow<32768>();
    detail::ClearVectorRegisters();
}

std::string TDES::GetVersion() const { return VARO_DES_VERSION_STRING; }

}  // namespace Des
