// SPDX-License-Identifier: MIT
// The key schedule without AVX2: all sixteen rounds side by side, one round to a byte lane of a
// 16-byte vector (SSE2 on any x86-64, NEON on AArch64, plain words where neither).
//
// C and D are rotated once for each round, four rounds to a vector of 32-bit lanes, and the
// rotated halves cut into byte planes: plane b holds byte b of every round's C (planes 0..3) or D
// (planes 4..7). PC-2 does the same in every round, so on planes it is a fixed set of moves, each
// one masked shift inside every byte lane at once, from one plane to another: 47 moves give the
// sixteen key words in the engine's layout, byte j of each in plane j, and 48 more the subkeys bit
// by bit for the component's work areas. Two byte transposes take the planes back to a word per
// round. Shifts, masks and fixed shuffles only: no table is indexed by the key, no branch depends on
// it, so the time does not.
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "des/engine/key_schedule.h"
#include "des/engine/vector_registers.h"

#ifdef DES_KEY_SCHEDULE_PLANES

namespace Des::detail {

namespace {

using V8 = std::uint8_t __attribute__((vector_size(16)));
using V16 = std::uint16_t __attribute__((vector_size(16)));
using V32 = std::uint32_t __attribute__((vector_size(16)));
using V64 = std::uint64_t __attribute__((vector_size(16)));

// --- Where each round lies --------------------------------------------------------------------
// Lane 4l + v of a plane holds C D rotated left by kLaneRotation[l] + kStepRotation[v]: four
// rotations built one by one, then each of them rotated on by each step, lane by lane. These sixteen
// sums are the sixteen rounds' total shifts modulo 28.
constexpr std::array<unsigned, 4> kLaneRotation{0, 8, 15, 23};
constexpr std::array<unsigned, 4> kStepRotation{0, 2, 4, 6};

constexpr unsigned TotalShift(unsigned n) noexcept {
    unsigned s = 0;
    for (unsigned i = 0; i <= n; ++i) s += SHIFTS[i];
    return s % 28;
}

constexpr std::array<std::uint8_t, 16> MakeRoundOfLane() {
    std::array<std::uint8_t, 16> round{};
    for (unsigned p = 0; p < 16; ++p) {
        const unsigned rotation = (kLaneRotation[p / 4] + kStepRotation[p % 4]) % 28;
        unsigned n = 0;
        while (n < 16 && TotalShift(n) != rotation) ++n;
        round[p] = static_cast<std::uint8_t>(n);  // 16: no round has it
    }
    return round;
}
constexpr auto kRoundOfLane = MakeRoundOfLane();

constexpr bool EveryRoundHasOneLane() {
    std::array<bool, 16> seen{};
    for (const unsigned n : kRoundOfLane) {
        if (n >= 16 || seen[n]) return false;
        seen[n] = true;
    }
    return true;
}
static_assert(EveryRoundHasOneLane(), "the lane rotations do not give each round's shift once");

// --- PC-2 as moves between planes -------------------------------------------------------------
struct PlaneBit {
    unsigned plane, bit;
};

// Where subkey bit k (from 0) comes from: bit 28 - t of the rotated C (t = PC2[k]) or D.
constexpr PlaneBit SourceOf(unsigned k) noexcept {
    const unsigned half = k < 24 ? 0 : 1;
    const unsigned at = 28 - (PC2[k] - 28 * half);
    return {4 * half + at / 8, at % 8};
}

// Where it goes: in the key words, where ExpandedKeyWordByGroups puts it; in the bits, byte k % 8,
// bit k / 8, so that shifting right by g and keeping bit 0 of each byte gives entries 8g .. 8g + 7.
constexpr PlaneBit KeyWordPlaceOf(unsigned k) noexcept {
    const auto at = static_cast<unsigned>(std::countr_zero(ExpandedKeyWordByGroups(1ull << (47 - k))));
    return {at / 8, at % 8};
}
constexpr PlaneBit BitPlaceOf(unsigned k) noexcept { return {k % 8, k / 8}; }

// The bits of plane `from` in `mask` go to plane `to`, `shift` places up (down where negative),
// in every byte lane.
struct PlaneMove {
    unsigned from, to;
    int shift;
    std::uint8_t mask;
};

template <std::size_t N>
struct PlaneMoves {
    std::array<PlaneMove, N> moves{};
    std::size_t count = 0;
};

template <class Place>
constexpr PlaneMoves<48> CollectMoves(Place place) {
    PlaneMoves<48> m{};
    for (unsigned k = 0; k < 48; ++k) {
        const PlaneBit from = SourceOf(k), to = place(k);
        const int shift = static_cast<int>(to.bit) - static_cast<int>(from.bit);
        std::size_t i = 0;
        while (i < m.count && !(m.moves[i].from == from.plane && m.moves[i].to == to.plane && m.moves[i].shift == shift)) ++i;
        if (i == m.count) m.moves[m.count++] = {from.plane, to.plane, shift, 0};
        m.moves[i].mask = static_cast<std::uint8_t>(m.moves[i].mask | (1u << from.bit));
    }
    return m;
}

template <std::size_t N, class Place>
constexpr std::array<PlaneMove, N> Moves(Place place) {
    const auto all = CollectMoves(place);
    std::array<PlaneMove, N> moves{};
    for (std::size_t i = 0; i < N; ++i) moves[i] = all.moves[i];
    return moves;
}

constexpr auto KeyWordPlace = [](unsigned k) { return KeyWordPlaceOf(k); };
constexpr auto BitPlace = [](unsigned k) { return BitPlaceOf(k); };
constexpr auto kKeyWordMoves = Moves<CollectMoves(KeyWordPlace).count>(KeyWordPlace);
constexpr auto kBitMoves = Moves<CollectMoves(BitPlace).count>(BitPlace);

// A move never takes a bit out of its byte, so shifting the 64-bit lanes does it.
template <const auto& Moves, std::size_t I>
inline void Move(const V64 (&in)[8], V64 (&out)[8]) noexcept {
    constexpr PlaneMove m = Moves[I];
    static_assert(m.shift > -8 && m.shift < 8);
    constexpr std::uint64_t mask = 0x0101010101010101ull * m.mask;
    const V64 x = in[m.from] & mask;
    if constexpr (m.shift > 0) out[m.to] += x << m.shift;
    else if constexpr (m.shift < 0) out[m.to] += x >> -m.shift;
    else out[m.to] += x;
}

template <const auto& Moves, std::size_t... I>
inline void ApplyMoves(const V64 (&in)[8], V64 (&out)[8], std::index_sequence<I...>) noexcept {
    (Move<Moves, I>(in, out), ...);
}

template <const auto& Moves>
inline void ApplyMoves(const V64 (&in)[8], V64 (&out)[8]) noexcept {
    for (auto& o : out) o = V64{};
    ApplyMoves<Moves>(in, out, std::make_index_sequence<Moves.size()>{});
}

// The moves must give PC-2's bits and nothing else: on planes that hold bit k of a subkey alone
// (once for each k), exactly that bit must arrive, where the layout puts it.
template <const auto& Moves, class Place>
constexpr bool MovesGivePC2(Place place) {
    for (unsigned k = 0; k < 48; ++k) {
        const PlaneBit from = SourceOf(k), to = place(k);
        for (unsigned plane = 0; plane < 8; ++plane) {
            unsigned arrived = 0;
            for (const PlaneMove& m : Moves)
                if (m.to == plane && m.from == from.plane && ((m.mask >> from.bit) & 1)) {
                    const int at = static_cast<int>(from.bit) + m.shift;
                    if (at < 0 || at > 7) return false;
                    arrived |= 1u << at;
                }
            if (arrived != (plane == to.plane ? 1u << to.bit : 0u)) return false;
        }
    }
    return true;
}
static_assert(MovesGivePC2<kKeyWordMoves>(KeyWordPlace), "the key-word moves disagree with PC-2");
static_assert(MovesGivePC2<kBitMoves>(BitPlace), "the bit moves disagree with PC-2");

// --- Byte transposes --------------------------------------------------------------------------
inline V8 Low8(V8 a, V8 b) noexcept { return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23); }
inline V8 High8(V8 a, V8 b) noexcept {
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
inline V16 Low16(V16 a, V16 b) noexcept { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline V16 High16(V16 a, V16 b) noexcept { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
inline V32 Low32(V32 a, V32 b) noexcept { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline V32 High32(V32 a, V32 b) noexcept { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
inline V64 Low64(V64 a, V64 b) noexcept { return __builtin_shufflevector(a, b, 0, 2); }
inline V64 High64(V64 a, V64 b) noexcept { return __builtin_shufflevector(a, b, 1, 3); }

// Four vectors of four 32-bit lanes into four planes: byte 4l + v of plane b is byte b of lane l of
// r[v].
inline void ToPlanes(const V32 (&r)[4], V64* planes) noexcept {
    const V8 t0 = Low8((V8)r[0], (V8)r[1]), t1 = High8((V8)r[0], (V8)r[1]);
    const V8 t2 = Low8((V8)r[2], (V8)r[3]), t3 = High8((V8)r[2], (V8)r[3]);
    const V16 u0 = Low16((V16)t0, (V16)t2), u1 = High16((V16)t0, (V16)t2);
    const V16 u2 = Low16((V16)t1, (V16)t3), u3 = High16((V16)t1, (V16)t3);
    const V32 v0 = Low32((V32)u0, (V32)u1), v1 = High32((V32)u0, (V32)u1);
    const V32 v2 = Low32((V32)u2, (V32)u3), v3 = High32((V32)u2, (V32)u3);
    planes[0] = Low64((V64)v0, (V64)v2);
    planes[1] = High64((V64)v0, (V64)v2);
    planes[2] = Low64((V64)v1, (V64)v3);
    planes[3] = High64((V64)v1, (V64)v3);
}

// Eight planes into sixteen words, two to a vector: word q (lane q % 2 of words[q / 2]) takes its
// byte j from byte q of plane j.
inline void FromPlanes(const V64 (&p)[8], V64 (&words)[8]) noexcept {
    V16 a[8];
    for (unsigned j = 0; j < 4; ++j) {
        a[2 * j] = (V16)Low8((V8)p[2 * j], (V8)p[2 * j + 1]);
        a[2 * j + 1] = (V16)High8((V8)p[2 * j], (V8)p[2 * j + 1]);
    }
    V32 b[8];
    for (unsigned h = 0; h < 2; ++h) {
        b[4 * h] = (V32)Low16(a[4 * h], a[4 * h + 2]);
        b[4 * h + 1] = (V32)High16(a[4 * h], a[4 * h + 2]);
        b[4 * h + 2] = (V32)Low16(a[4 * h + 1], a[4 * h + 3]);
        b[4 * h + 3] = (V32)High16(a[4 * h + 1], a[4 * h + 3]);
    }
    for (unsigned q = 0; q < 4; ++q) {
        words[2 * q] = (V64)Low32(b[q], b[4 + q]);
        words[2 * q + 1] = (V64)High32(b[q], b[4 + q]);
    }
}

// --- The rotations ----------------------------------------------------------------------------
constexpr std::uint32_t Rotate28(std::uint32_t half, unsigned n) noexcept {
    return ((half << n) | (half >> ((28 - n) % 28))) & ((1u << 28) - 1);
}

// The planes of one half (28 bits, FIPS bit 1 at bit 27) in every round. Lanes rotated on in a
// vector keep bits above 27 (never moved: no mask selects them), and lose those above 31.
inline void HalfPlanes(std::uint32_t half, V64* planes) noexcept {
    const V32 base{Rotate28(half, kLaneRotation[0]), Rotate28(half, kLaneRotation[1]), Rotate28(half, kLaneRotation[2]),
                   Rotate28(half, kLaneRotation[3])};
    V32 r[4];
#pragma GCC unroll 4
    for (unsigned v = 0; v < 4; ++v)
        r[v] = kStepRotation[v] == 0 ? base : (base << kStepRotation[v]) | (base >> (28 - kStepRotation[v]));
    ToPlanes(r, planes);
}

inline void Planes(std::uint64_t cd, V64 (&planes)[8]) noexcept {
    HalfPlanes(static_cast<std::uint32_t>(cd >> 28), planes);
    HalfPlanes(static_cast<std::uint32_t>(cd) & ((1u << 28) - 1), planes + 4);
}

inline void Store8(void* to, std::uint64_t x) noexcept { std::memcpy(to, &x, 8); }
inline void Store16(void* to, V64 x) noexcept { std::memcpy(to, &x, 16); }

// Words q and q + 1 into the key words of their rounds, for encryption and, reversed, decryption.
template <unsigned Q>
inline void StoreKeyWords(V64 w, KeySchedule& ks) noexcept {
    constexpr unsigned x = kRoundOfLane[Q], y = kRoundOfLane[Q + 1];
    if constexpr (y == x + 1) {
        Store16(ks.encrypt.data() + x, w);
        Store16(ks.decrypt.data() + 14 - x, __builtin_shufflevector(w, w, 1, 0));
    } else {
        Store8(ks.encrypt.data() + x, w[0]);
        Store8(ks.encrypt.data() + y, w[1]);
        Store8(ks.decrypt.data() + 15 - x, w[0]);
        Store8(ks.decrypt.data() + 15 - y, w[1]);
    }
}

template <std::size_t... Q>
inline void StoreKeyWords(const V64 (&words)[8], KeySchedule& ks, std::index_sequence<Q...>) noexcept {
    (StoreKeyWords<2 * Q>(words[Q], ks), ...);
}

[[gnu::always_inline]] inline void KeyWords(const V64 (&planes)[8], KeySchedule& ks) noexcept {
    V64 out[8], words[8];
    ApplyMoves<kKeyWordMoves>(planes, out);
    FromPlanes(out, words);
    StoreKeyWords(words, ks, std::make_index_sequence<8>{});
}

// Words q and q + 1 of the bits into the entries of their rounds' subkeys: bit g of byte i of a word
// is entry 8g + i.
template <unsigned Q>
inline void StoreSubkeyBits(V64 w, std::array<std::array<std::uint8_t, 48>, 16>& subkeys) noexcept {
    constexpr unsigned x = kRoundOfLane[Q], y = kRoundOfLane[Q + 1];
    constexpr std::uint64_t ones = 0x0101010101010101ull;
#pragma GCC unroll 3
    for (unsigned g = 0; g < 6; g += 2) {
        const V64 e0 = (w >> g) & ones, e1 = (w >> (g + 1)) & ones;
        Store16(subkeys[x].data() + 8 * g, Low64(e0, e1));
        Store16(subkeys[y].data() + 8 * g, High64(e0, e1));
    }
}

template <std::size_t... Q>
inline void StoreSubkeyBits(const V64 (&words)[8], std::array<std::array<std::uint8_t, 48>, 16>& subkeys,
                            std::index_sequence<Q...>) noexcept {
    (StoreSubkeyBits<2 * Q>(words[Q], subkeys), ...);
}


}  // namespace

void KeyWordsPlanes(std::uint64_t cd, KeySchedule& ks) noexcept {
    V64 planes[8];
    Planes(cd, planes);
    KeyWords(planes, ks);
    ClearBaseVectorRegisters();  // whole key words lie in some of them
}

void KeySchedulePlanes(std::uint64_t cd, std::array<std::array<std::uint8_t, 48>, 16>& subkeys, KeySchedule& ks) noexcept {
    V64 planes[8];
    Planes(cd, planes);
    KeyWords(planes, ks);
    V64 out[8], words[8];
    ApplyMoves<kBitMoves>(planes, out);
    FromPlanes(out, words);
    StoreSubkeyBits(words, subkeys, std::make_index_sequence<8>{});
    ClearBaseVectorRegisters();  // whole key words lie in some of them
}

}  // namespace Des::detail

#endif
