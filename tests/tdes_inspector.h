// SPDX-License-Identifier: MIT
// Read access to TDES's fields and calls of its internal operations, for the tests, fuzzers and
// benchmarks only. TDES's header declares no test access: tdes_inspector_*.cpp reach the private
// members themselves, so a program built against the installed headers has no such door.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "des/des.h"

namespace Des {

class TDESInspector {
public:
    explicit TDESInspector(TDES& d) : des(d) {}

    bool KeySet() const;
    bool IVSet() const;
    const TBlock& IV() const;
    const TBlock& SaveBlock() const;
    const std::array<TBitArray<48>, 16>& SubKeys() const;
    const TBitArray<28>& C() const;
    const TBitArray<28>& D() const;
    const TBitArray<64>& InBits() const;
    const TBitArray<64>& OutBits() const;
    const TBitArray<32>& L() const;
    const TBitArray<32>& R() const;
    const TBitArray<32>& RoundOut() const;
    TBlock& Block();
    const std::uint8_t* BufferPtr() const;
    const detail::KeySchedule& Schedule() const;

    void SetKey(const TBlock& key);
    void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t n);

private:
    TDES& des;
};

}  // namespace Des
