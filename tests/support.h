// Shared helpers of the test suite: hex, vector files, and read access to TDES's fields.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "des/des.h"

namespace Des {

// Reads the component's fields and reaches its internal operations, for tests only.
struct TDESInspector {
    explicit TDESInspector(TDES& d) : des(d) {}
    TDES& des;

    bool KeySet() const { return des.FKeySet; }
    bool IVSet() const { return des.FIVSet; }
    const TBlock& IV() const { return des.FIV; }
    const TBlock& SaveBlock() const { return des.FSaveBlock; }
    const std::array<TBitArray<48>, 16>& SubKeys() const { return des.FSubKeys; }
    const TBitArray<28>& C() const { return des.FC; }
    const TBitArray<28>& D() const { return des.FD; }
    const TBitArray<64>& InBits() const { return des.FInBits; }
    const TBitArray<64>& OutBits() const { return des.FOutBits; }
    const TBitArray<32>& L() const { return des.FL; }
    const TBitArray<32>& R() const { return des.FR; }
    const TBitArray<32>& RoundOut() const { return des.FRoundOut; }
    TBlock& Block() { return des.FBlock; }
    const std::uint8_t* BufferPtr() const { return des.FBufferPtr; }
    const detail::KeySchedule& Schedule() const { return des.FSchedule; }

    static std::uint8_t GetBit(std::span<const std::uint8_t> a, std::uint8_t bit) { return TDES::GetBit(a, bit); }
    static void SetBit(std::span<std::uint8_t> a, std::uint8_t bit, std::uint8_t v) { TDES::SetBit(a, bit, v); }
    static void Shift(TBitArray<28>& h) { TDES::Shift(h); }
    void SubKey(std::uint8_t n, TBitArray<48>& k) { des.SubKey(n, k); }
    TBitArray<28>& MutableC() { return des.FC; }
    TBitArray<28>& MutableD() { return des.FD; }
    TBitArray<32>& MutableR() { return des.FR; }
    void SetKey(const TBlock& key) { des.SetKey(key); }
    void F(const TBitArray<48>& k) { des.F(k); }
    void Encipher() { des.DES_encipher(); }
    void Decipher() { des.DES_decipher(); }
    void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) { des.EncryptBlocksMode(in, out, n); }
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n) { des.DecryptBlocksMode(in, out, n); }
};

}  // namespace Des

namespace TestSupport {

std::vector<std::uint8_t> FromHex(const std::string& hex);
std::string ToHex(std::span<const std::uint8_t> bytes);
Des::TBlock BlockFromHex(const std::string& hex);

// The whitespace-separated fields of each non-comment line of a test data file.
std::vector<std::vector<std::string>> ReadVectorFile(const std::string& name);

std::vector<std::uint8_t> RandomBytes(std::mt19937_64& rng, std::size_t n);
Des::TBlock RandomBlock(std::mt19937_64& rng);

}  // namespace TestSupport
