// SPDX-License-Identifier: MIT
// The three-input-gate S-box circuits of the AVX-512 engine, on plain 64-bit words: every box on
// all 64 inputs under all 64 settings of its six round-key masks, against the S-box tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "des/engine/bitslice/sboxes_ternary.h"
#include "des/engine/tables.h"

namespace {

// vpternlog's definition written out: bit i of the result is bit (4 a_i + 2 b_i + c_i) of T,
// here as the OR of the minterms that T selects; and the two-input gates the circuits also use.
struct TernaryTestGates {
    using V = std::uint64_t;
    static V And(V a, V b) { return a & b; }
    static V Or(V a, V b) { return a | b; }
    static V Xor(V a, V b) { return a ^ b; }
    static V AndNot(V a, V b) { return a & ~b; }
    template <int T>
    static V Ternary(V a, V b, V c) {
        V r = 0;
        for (unsigned m = 0; m < 8; ++m)
            if ((T >> m) & 1) r |= ((m & 4) ? a : ~a) & ((m & 2) ? b : ~b) & ((m & 1) ? c : ~c);
        return r;
    }
};

using V = std::uint64_t;
using TernaryCircuit = void (*)(V, V, V, V, V, V, V, V, V, V, V, V, V&, V&, V&, V&);

TEST(TernarySBoxes, MatchTheTablesOnAllInputsAndKeys) {
    using namespace Des::detail::bitslice;
    using G = TernaryTestGates;
    const TernaryCircuit circuits[8] = {S1Ternary<G, V>, S2Ternary<G, V>, S3Ternary<G, V>, S4Ternary<G, V>,
                                        S5Ternary<G, V>, S6Ternary<G, V>, S7Ternary<G, V>, S8Ternary<G, V>};
    // Lane x carries the six words' bits of input x, its first bit (r1) the most significant.
    V r[6] = {};
    for (unsigned x = 0; x < 64; ++x)
        for (unsigned j = 0; j < 6; ++j)
            if ((x >> (5 - j)) & 1) r[j] |= 1ull << x;
    for (unsigned s = 0; s < 8; ++s) {
        for (unsigned key = 0; key < 64; ++key) {
            V k[6];
            for (unsigned j = 0; j < 6; ++j) k[j] = ((key >> (5 - j)) & 1) ? ~0ull : 0;
            // Start from arbitrary outputs: the circuits XOR into them.
            const V start[4] = {0x0123456789ABCDEFull, ~0ull, 0, 0xF0F0F0F00F0F0F0Full};
            V o[4] = {start[0], start[1], start[2], start[3]};
            circuits[s](r[0], r[1], r[2], r[3], r[4], r[5], k[0], k[1], k[2], k[3], k[4], k[5], o[0], o[1], o[2], o[3]);
            for (unsigned x = 0; x < 64; ++x) {
                const unsigned in = x ^ key;  // what the S-box sees: R's bits XOR the key's
                const unsigned row = ((in >> 4) & 2u) | (in & 1u), column = (in >> 1) & 15u;
                const unsigned expected = Des::SBOX[64 * s + 16 * row + column];
                unsigned got = 0;
                for (unsigned b = 0; b < 4; ++b) got = (got << 1) | static_cast<unsigned>(((o[b] ^ start[b]) >> x) & 1);
                ASSERT_EQ(got, expected) << "S" << s + 1 << " input " << x << " key " << key;
            }
        }
    }
}

}  // namespace
