// SPDX-License-Identifier: MIT
// DES on many blocks at once, bitsliced: after a transpose, machine word p holds bit p of every
// block, one block per bit lane, so that the permutations IP, E, P and IP^-1 are only a choice
// of words and each S-box is a Boolean circuit run on all blocks together.
//
// Generic over a gate policy `G` (lane type G::V and the word operations); each instruction set
// instantiates it in its own translation unit under its own target attribute. Everything here
// is a template on `G`, so no code is shared between those units.
//
// A batch is 64 rows of sizeof(V) bytes: row r holds the blocks 8r / sizeof(V) ... as 64-bit
// little-endian words, one per 64-bit element of V. The transpose acts within each 64-bit
// element, so element g of word p holds bit p of the blocks of column g of the rows (or of a
// fixed reordering of those blocks, the same in every word: see HasReorderingHalfExchange).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "des/engine/bitslice/engines.h"
#include "des/engine/bitslice/sboxes.h"
#include "des/engine/bitslice/sboxes_ternary.h"
#include "des/engine/tables.h"

namespace Des::detail::bitslice {

// The word that holds FIPS bit k (1..64) of a block loaded as a little-endian 64-bit word.
constexpr unsigned WordOfBit(unsigned k) noexcept { return 8 * ((k - 1) / 8) + 7 - (k - 1) % 8; }

// lr[i] (L in 0..31, R in 32..63, FIPS order) is input word kIpSource[i].
constexpr std::array<std::uint8_t, 64> MakeIpSource() {
    std::array<std::uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i) t[i] = static_cast<std::uint8_t>(WordOfBit(IP[i]));
    return t;
}
inline constexpr auto kIpSource = MakeIpSource();

// Output word WordOfBit(i + 1) is lr[kFpSource[i]]: IP^-1 of the pre-output R16 L16, with L16 in
// lr[0..31] and R16 in lr[32..63].
constexpr std::array<std::uint8_t, 64> MakeFpSource() {
    std::array<std::uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i) t[i] = static_cast<std::uint8_t>((IP_INV[i] - 1u + 32u) % 64u);
    return t;
}
inline constexpr auto kFpSource = MakeFpSource();

// S-box output bit q (0..31, S1's first bit is 0) lands on bit kPDest[q] (0..31) of f.
constexpr std::array<std::uint8_t, 32> MakePDest() {
    std::array<std::uint8_t, 32> t{};
    for (unsigned i = 0; i < 32; ++i) t[P[i] - 1u] = static_cast<std::uint8_t>(i);
    return t;
}
inline constexpr auto kPDest = MakePDest();

// Masks of the transpose stages: the bit positions whose bit `j` is clear.
constexpr std::uint64_t StageMask(unsigned j) noexcept {
    std::uint64_t m = 0;
    for (unsigned i = 0; i < 64; ++i)
        if ((i & j) == 0) m |= 1ull << i;
    return m;
}

// The 64 x 64 bit transpose inside each 64-bit element (bit c of row r <-> bit r of row c) is six
// stages; stage J swaps bit (i | J) of row k with bit i of row k | J, for k and i with bit J clear.
// The stages commute, so they run as two passes over eight rows held in registers: rows 8b .. 8b+7
// for J = 1, 2, 4, then rows k, k+8, ..., k+56 for J = 8, 16, 32.

// Whether the gate policy has three-input gates (Ternary<T>(a, b, c), any function of three inputs).
template <class G>
concept HasTernaryGates = requires(typename G::V v) { G::template Ternary<0x96>(v, v, v); };

// Whether it exchanges the high 32 bits of x with the low 32 bits of y in each element in one step.
template <class G>
concept HasHalfExchange = requires(typename G::V v) { G::ExchangeHalves(v, v); };

// Whether it has a bit select in one step: Select(m, a, b) takes the bits of a where m is set, of
// b elsewhere.
template <class G>
concept HasBitSelect = requires(typename G::V v) { G::Select(v, v, v); };

// Whether it has the 32-bit stage as two shuffles that also reorder the 32-bit lanes of each word
// in a fixed way: SliceHalves(x, y) into bit slices, UnsliceHalves(x, y) out of them, which
// undoes that order. Every word is reordered alike, so the rounds never see it; and the other
// stages treat every 32-bit lane alike, so the order commutes with them.
template <class G>
concept HasReorderingHalfExchange = requires(typename G::V v) {
    G::SliceHalves(v, v);
    G::UnsliceHalves(v, v);
};

// Whether it has the 16-bit stage in fewer steps than the shifts and masks: ExchangeWords(x, y).
template <class G>
concept HasWordExchange = requires(typename G::V v) { G::ExchangeWords(v, v); };

// Stage `Shift` on eight rows v[m]; the rows of a pair lie `Dist` apart in v. `Unslice`: the
// transpose out of bit slices.
template <class G, unsigned Shift, unsigned Dist, bool Unslice>
inline void TransposeStage(typename G::V* v) noexcept {
    const auto mask = G::Broadcast(StageMask(Shift));
#pragma GCC unroll 8
    for (unsigned m = 0; m < 8; ++m) {
        if (m & Dist) continue;
        auto& x = v[m];
        auto& y = v[m + Dist];
        if constexpr (Shift == 32 && HasHalfExchange<G>) {
            G::ExchangeHalves(x, y);
        } else if constexpr (Shift == 32 && HasReorderingHalfExchange<G>) {
            if constexpr (Unslice) G::UnsliceHalves(x, y);
            else G::SliceHalves(x, y);
        } else if constexpr (Shift == 16 && HasWordExchange<G>) {
            G::ExchangeWords(x, y);
        } else if constexpr (HasTernaryGates<G>) {
            // Two bit selects, x = mask ? x : y << Shift and y = mask ? x >> Shift : y, each
            // overwriting its shifted word.
            const auto x0 = x;
            x = G::template Ternary<0xB8>(G::template ShiftLeft<Shift>(y), mask, x);
            y = G::template Ternary<0xE2>(G::template ShiftRight<Shift>(x0), mask, y);
        } else if constexpr (HasBitSelect<G>) {
            // The same two bit selects.
            const auto x0 = x;
            x = G::Select(mask, x, G::template ShiftLeft<Shift>(y));
            y = G::Select(mask, G::template ShiftRight<Shift>(x0), y);
        } else {
            const auto t = G::And(G::Xor(G::template ShiftRight<Shift>(x), y), mask);
            x = G::Xor(x, G::template ShiftLeft<Shift>(t));
            y = G::Xor(y, t);
        }
    }
}

// The three stages among eight rows `Stride` apart.
template <class G, unsigned Stride, bool Unslice>
inline void TransposeEight(typename G::V* v) noexcept {
    TransposeStage<G, Stride, 1, Unslice>(v);
    TransposeStage<G, 2 * Stride, 2, Unslice>(v);
    TransposeStage<G, 4 * Stride, 4, Unslice>(v);
}

// Transposes 64 rows: row r is read by `load(r)`, and row r of the result handed to `store(r, v)`,
// all rows read before the first is stored, and rows k + 8 m stored for k = 7, 6, ..., 0.
// `Unslice`: out of bit slices (see HasReorderingHalfExchange).
template <class G, bool Unslice, class Load, class Store>
inline void Transpose(Load load, Store store) noexcept {
    using V = typename G::V;
    V middle[64];
    V v[8];
    for (unsigned b = 0; b < 8; ++b) {
#pragma GCC unroll 8
        for (unsigned m = 0; m < 8; ++m) v[m] = load(8 * b + m);
        TransposeEight<G, 1, Unslice>(v);
#pragma GCC unroll 8
        for (unsigned m = 0; m < 8; ++m) middle[8 * b + m] = v[m];
    }
    for (unsigned k = 8; k-- > 0;) {
#pragma GCC unroll 8
        for (unsigned m = 0; m < 8; ++m) v[m] = middle[k + 8 * m];
        TransposeEight<G, 8, Unslice>(v);
#pragma GCC unroll 8
        for (unsigned m = 0; m < 8; ++m) store(k + 8 * m, v[m]);
    }
}

// Where input word p goes in lr (the inverse of kIpSource), and which lr word is output word p.
constexpr std::array<std::uint8_t, 64> MakeLrOfWord() {
    std::array<std::uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i) t[kIpSource[i]] = static_cast<std::uint8_t>(i);
    return t;
}
inline constexpr auto kLrOfWord = MakeLrOfWord();

constexpr std::array<std::uint8_t, 64> MakeOutSource() {
    std::array<std::uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i) t[WordOfBit(i + 1)] = kFpSource[i];
    return t;
}
inline constexpr auto kOutSource = MakeOutSource();

// One S-box of a round: its six E-selected bits of R, XORed with the subkey bits, into L via P.
// `key(j)` is the word of subkey bit j (0..47): a broadcast mask where every lane has one key,
// each lane's own bit where each has its own.
template <class G, unsigned S, class Key>
inline void SBoxStep(typename G::V* __restrict l, const typename G::V* __restrict r, const Key& key) noexcept {
    using V = typename G::V;
    constexpr unsigned b = 6 * S;
    V& o1 = l[kPDest[4 * S]];
    V& o2 = l[kPDest[4 * S + 1]];
    V& o3 = l[kPDest[4 * S + 2]];
    V& o4 = l[kPDest[4 * S + 3]];
    if constexpr (HasTernaryGates<G>) {
        // The key XORs are part of the circuit.
        const V r1 = r[E[b] - 1u], r2 = r[E[b + 1] - 1u], r3 = r[E[b + 2] - 1u];
        const V r4 = r[E[b + 3] - 1u], r5 = r[E[b + 4] - 1u], r6 = r[E[b + 5] - 1u];
        const V k1 = key(b), k2 = key(b + 1), k3 = key(b + 2);
        const V k4 = key(b + 3), k5 = key(b + 4), k6 = key(b + 5);
        if constexpr (S == 0) S1Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
        if constexpr (S == 1) S2Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
        if constexpr (S == 2) S3Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
        if constexpr (S == 3) S4Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
        if constexpr (S == 4) S5Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
        if constexpr (S == 5) S6Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
        if constexpr (S == 6) S7Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
        if constexpr (S == 7) S8Ternary<G, V>(r1, r2, r3, r4, r5, r6, k1, k2, k3, k4, k5, k6, o1, o2, o3, o4);
    } else {
        const V a1 = G::Xor(r[E[b] - 1u], key(b));
        const V a2 = G::Xor(r[E[b + 1] - 1u], key(b + 1));
        const V a3 = G::Xor(r[E[b + 2] - 1u], key(b + 2));
        const V a4 = G::Xor(r[E[b + 3] - 1u], key(b + 3));
        const V a5 = G::Xor(r[E[b + 4] - 1u], key(b + 4));
        const V a6 = G::Xor(r[E[b + 5] - 1u], key(b + 5));
        if constexpr (S == 0) S1<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
        if constexpr (S == 1) S2<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
        if constexpr (S == 2) S3<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
        if constexpr (S == 3) S4<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
        if constexpr (S == 4) S5<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
        if constexpr (S == 5) S6<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
        if constexpr (S == 6) S7<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
        if constexpr (S == 7) S8<G, V>(a1, a2, a3, a4, a5, a6, o1, o2, o3, o4);
    }
}

template <class G, class Key, unsigned... Order>
inline void SBoxesInOrder(typename G::V* __restrict l, const typename G::V* __restrict r, const Key& key) noexcept {
    (SBoxStep<G, Order>(l, r, key), ...);
}

// l ^= f(r, K), the words of K given by `key` (see SBoxStep); `Odd` for the odd rounds.
//
// Each S-box takes its six inputs from the outputs of six of the eight S-boxes of the round
// before (through P and E), so a round's first S-boxes can start while the last ones of the
// round before are still running, if those are the two they do not need, and so on. The two
// orders, alternating from round to round, were chosen by a search over a model of that overlap;
// on an AVX-512 core whose gates take two cycles, they cut the round by about a tenth against
// S1 to S8 in turn.
template <class G, bool Odd, class Key>
inline void RoundWith(typename G::V* __restrict l, const typename G::V* __restrict r, const Key& key) noexcept {
    if constexpr (Odd) SBoxesInOrder<G, Key, 5, 1, 2, 7, 4, 3, 6, 0>(l, r, key);
    else SBoxesInOrder<G, Key, 6, 0, 2, 7, 3, 4, 5, 1>(l, r, key);
}

// l ^= f(r, K) for the 48 subkey masks at k (each 0 or all ones), one key for every lane.
template <class G, bool Odd>
inline void Round(typename G::V* __restrict l, const typename G::V* __restrict r, const std::uint64_t* k) noexcept {
    RoundWith<G, Odd>(l, r, [k](unsigned j) { return G::Broadcast(k[j]); });
}

// Sixteen rounds of one stage, from the masks at `first` stepping `step`. `Swapped`: the halves
// play each other's roles (the odd stages of TDEA, whose input L R is the pre-output R16 L16 of
// the stage before, left where it is).
template <class G, bool Swapped>
inline void Stage(typename G::V* lr, const std::uint64_t* first, std::ptrdiff_t step) noexcept {
    typename G::V* const a = Swapped ? lr + 32 : lr;
    typename G::V* const b = Swapped ? lr : lr + 32;
    // Each round's masks from the round number: stepping a pointer on past the last round would
    // leave the array when decrypting.
    for (unsigned n = 0; n < 16; n += 2) {
        Round<G, false>(a, b, first + step * static_cast<std::ptrdiff_t>(n));
        Round<G, true>(b, a, first + step * static_cast<std::ptrdiff_t>(n + 1));
    }
}

// The rounds of every stage. Apart from the transposes: inlined there, the one or three stage
// loops leave the compiler a worse allocation of the output transpose with its mask.
template <class G>
[[gnu::noinline]] void Stages(typename G::V* lr, const SlicedKeys& keys) noexcept {
    // An odd number of stages leaves the halves in their own places again.
    Stage<G, false>(lr, keys.first[0], keys.step[0]);
    if (keys.stages == 3) {
        Stage<G, true>(lr, keys.first[1], keys.step[1]);
        Stage<G, false>(lr, keys.first[2], keys.step[2]);
    }
}

// DES or TDEA on one batch of 64 * 8 * sizeof(V) / 8 blocks from `in` to `out` (which may be
// equal), each output block XORed with its block of `mask` where `mask` is not null. `keys`
// gives the stages' masks (SlicedKeys).
//
// The whole batch is read before anything is written. `mask` may be `out` itself, or `out` less
// one block (each block XORed with the one before it, in place): rows are stored so that a row's
// mask is read before any of it is overwritten.
template <class G>
inline void CryptBatch(const std::uint8_t* in, std::uint8_t* out, const SlicedKeys& keys,
                       const std::uint8_t* mask) noexcept {
    using V = typename G::V;
    V lr[64];
    Transpose<G, false>([in](unsigned row) { return G::Load(in + sizeof(V) * row); },
                        [&lr](unsigned word, V v) { lr[kLrOfWord[word]] = v; });
    Stages<G>(lr, keys);
    if (mask == nullptr) {
        Transpose<G, true>([&lr](unsigned word) { return lr[kOutSource[word]]; },
                           [out](unsigned row, V v) { G::Store(out + sizeof(V) * row, v); });
        return;
    }
    // The output transpose stores row k + 8 m for k = 7, 6, ..., 0 (and each m): row r is stored
    // before row r - 1 except where r is a multiple of 8, whose masks are therefore read first.
    V early[8];
#pragma GCC unroll 8
    for (unsigned m = 0; m < 8; ++m) early[m] = G::Load(mask + sizeof(V) * 8 * m);
    Transpose<G, true>([&lr](unsigned word) { return lr[kOutSource[word]]; },
                       [out, mask, &early](unsigned row, V v) {
                           const V x = row % 8 == 0 ? early[row / 8] : G::Load(mask + sizeof(V) * row);
                           G::Store(out + sizeof(V) * row, G::Xor(v, x));
                       });
}

// --- A key per lane ---------------------------------------------------------------------------
// Each lane's key is sliced as its blocks are (SliceKeys: word p holds key bit p of every lane),
// and subkey bit j of round n is then one of those words: the key schedule is only a choice of
// words, PC2 of C and D rotated by the shifts so far, PC1 of the key.

// The key bit (FIPS numbering, 1..64) that subkey n + 1 takes as its bit j + 1.
constexpr std::array<std::array<std::uint8_t, 48>, 16> MakeSubkeyKeyBits() {
    std::array<std::array<std::uint8_t, 48>, 16> t{};
    unsigned shift = 0;
    for (unsigned n = 0; n < 16; ++n) {
        shift += SHIFTS[n];
        for (unsigned j = 0; j < 48; ++j) {
            const unsigned q = PC2[j] - 1u;  // 0..55 in C D
            t[n][j] = PC1[28 * (q / 28) + (q % 28 + shift) % 28];
        }
    }
    return t;
}
inline constexpr auto kSubkeyKeyBits = MakeSubkeyKeyBits();

// The same as byte offsets of the sliced key words, each `Size` bytes.
template <std::size_t Size>
constexpr std::array<std::array<std::uint16_t, 48>, 16> MakeSubkeyWordOffsets() {
    std::array<std::array<std::uint16_t, 48>, 16> t{};
    for (unsigned n = 0; n < 16; ++n)
        for (unsigned j = 0; j < 48; ++j) t[n][j] = static_cast<std::uint16_t>(Size * WordOfBit(kSubkeyKeyBits[n][j]));
    return t;
}
// Internal to each engine's unit, which reads it at run time: a table of inline linkage would be
// one more symbol that the packages export.
template <std::size_t Size>
static constexpr auto kSubkeyWordOffsets = MakeSubkeyWordOffsets<Size>();

// The words of one round's subkey, each lane's own.
template <class G>
struct LaneSubkey {
    const std::uint8_t* words;
    const std::uint16_t* offsets;
    typename G::V operator()(unsigned j) const noexcept { return G::Load(words + offsets[j]); }
};

// One key per lane, 8 bytes each, laid out as the blocks of a batch, into the 64 sliced words.
template <class G>
inline void SliceLaneKeys(const std::uint8_t* keys, std::uint8_t* words) noexcept {
    using V = typename G::V;
    Transpose<G, false>([keys](unsigned row) { return G::Load(keys + sizeof(V) * row); },
                        [words](unsigned word, V v) { G::Store(words + sizeof(V) * word, v); });
}

// Sixteen rounds of one stage under the lanes' sliced keys at `words`; `Swapped` as in Stage.
template <class G, bool Swapped>
inline void StageOfLanes(typename G::V* lr, const std::uint8_t* words, bool decrypt) noexcept {
    using V = typename G::V;
    V* const a = Swapped ? lr + 32 : lr;
    V* const b = Swapped ? lr : lr + 32;
    const auto& offsets = kSubkeyWordOffsets<sizeof(V)>;
    for (unsigned n = 0; n < 16; n += 2) {
        const unsigned m0 = decrypt ? 15 - n : n, m1 = decrypt ? 14 - n : n + 1;
        RoundWith<G, false>(a, b, LaneSubkey<G>{words, offsets[m0].data()});
        RoundWith<G, true>(b, a, LaneSubkey<G>{words, offsets[m1].data()});
    }
}

template <class G>
[[gnu::noinline]] void StagesOfLanes(typename G::V* lr, const LaneKeys& keys) noexcept {
    StageOfLanes<G, false>(lr, keys.words[0], keys.decrypt[0]);
    if (keys.stages == 3) {
        StageOfLanes<G, true>(lr, keys.words[1], keys.decrypt[1]);
        StageOfLanes<G, false>(lr, keys.words[2], keys.decrypt[2]);
    }
}

// DES or TDEA on one batch from `in` to `out` (which may be equal), each lane under its own key.
template <class G>
inline void CryptBatchOfLanes(const std::uint8_t* in, std::uint8_t* out, const LaneKeys& keys) noexcept {
    using V = typename G::V;
    V lr[64];
    Transpose<G, false>([in](unsigned row) { return G::Load(in + sizeof(V) * row); },
                        [&lr](unsigned word, V v) { lr[kLrOfWord[word]] = v; });
    StagesOfLanes<G>(lr, keys);
    Transpose<G, true>([&lr](unsigned word) { return lr[kOutSource[word]]; },
                       [out](unsigned row, V v) { G::Store(out + sizeof(V) * row, v); });
}

}  // namespace Des::detail::bitslice
