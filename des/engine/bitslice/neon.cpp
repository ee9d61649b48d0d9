// SPDX-License-Identifier: MIT
// The NEON bitsliced engine for 64-bit ARM: 128 blocks per batch on 128-bit vectors. NEON is part
// of every AArch64 CPU's base instruction set, so this file needs no target attribute; the path is
// still taken only where the kernel reports Advanced SIMD (engine_select.cpp).
#include "des/engine/bitslice/engines.h"

#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>

#include <cstdint>

#include "des/engine/bitslice/sliced_des.h"

namespace Des::detail::bitslice {

namespace {

struct NeonGates {
    using V = uint64x2_t;
    // Byte loads and stores: no alignment asked of the caller's buffers. On a little-endian CPU each
    // 64-bit element holds its eight bytes as a little-endian word, as CryptBatch expects.
    static V Load(const std::uint8_t* p) noexcept { return vreinterpretq_u64_u8(vld1q_u8(p)); }
    static void Store(std::uint8_t* p, V v) noexcept { vst1q_u8(p, vreinterpretq_u8_u64(v)); }
    static V Broadcast(std::uint64_t x) noexcept { return vdupq_n_u64(x); }
    template <unsigned J> static V ShiftLeft(V v) noexcept { return vshlq_n_u64(v, J); }
    template <unsigned J> static V ShiftRight(V v) noexcept { return vshrq_n_u64(v, J); }
    static V And(V a, V b) noexcept { return vandq_u64(a, b); }
    static V Or(V a, V b) noexcept { return vorrq_u64(a, b); }
    static V Xor(V a, V b) noexcept { return veorq_u64(a, b); }
    static V Not(V a) noexcept { return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(a))); }
    // BIC: a & ~b in one instruction.
    static V AndNot(V a, V b) noexcept { return vbicq_u64(a, b); }
    // Three-way XOR is one instruction only with the SHA-3 extension, which is not baseline.
    static V Xor3(V a, V b, V c) noexcept { return veorq_u64(veorq_u64(a, b), c); }
    // BSL: the bits of a where m is set, of b elsewhere.
    static V Select(V m, V a, V b) noexcept { return vbslq_u64(m, a, b); }
    // The transpose's last stage: x takes the low 32 bits of each element of y as its high 32 bits,
    // and y the high 32 bits of x as its low ones; TRN1 and TRN2 on 32-bit lanes do exactly that.
    static void ExchangeHalves(V& x, V& y) noexcept {
        const uint32x4_t a = vreinterpretq_u32_u64(x), b = vreinterpretq_u32_u64(y);
        x = vreinterpretq_u64_u32(vtrn1q_u32(a, b));
        y = vreinterpretq_u64_u32(vtrn2q_u32(a, b));
    }
};

void Crypt(const std::uint8_t* in, std::uint8_t* out, const SlicedKeys& keys, const std::uint8_t* mask) noexcept {
    CryptBatch<NeonGates>(in, out, keys, mask);
}

void SliceKeys(const std::uint8_t* keys, std::uint8_t* words) noexcept { SliceLaneKeys<NeonGates>(keys, words); }

void CryptLanes(const std::uint8_t* in, std::uint8_t* out, const LaneKeys& keys) noexcept {
    CryptBatchOfLanes<NeonGates>(in, out, keys);
}

// Runs shorter than 16 blocks go to the scalar engine, as on bitslice64: a NEON batch is as many
// instructions as a 64-bit one for twice the blocks. Not measured on hardware.
constexpr SlicedEngine kEngine{128, 16, Crypt, SliceKeys, CryptLanes};
static_assert(kEngine.lanes <= kMaxLanes);

}  // namespace

const SlicedEngine* NeonEngine() noexcept { return &kEngine; }

}  // namespace Des::detail::bitslice

#else

namespace Des::detail::bitslice {
const SlicedEngine* NeonEngine() noexcept { return nullptr; }
}

#endif
