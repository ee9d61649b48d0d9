// SPDX-License-Identifier: MIT
// Zeroing the vector registers that secrets passed through: copies and transposes leave pieces of
// the data they moved there, and the next lazily bound call of any library saves the whole vector
// state into the stack (the dynamic linker's resolver does), where a wipe of memory never looks.
#pragma once

namespace Des::detail {

// Zeroes the 128-bit registers every CPU of the architecture has: xmm0-15 on x86-64 (the low
// halves, all that SSE code writes), v0-v7 and v16-v31 on AArch64 (v8-v15 are the caller's to keep:
// their low halves are callee-saved, and the resolver saves only q0-q7). Inline, each register
// named as clobbered: enough for code that used no wider ones.
inline void ClearBaseVectorRegisters() noexcept {
#if defined(__x86_64__)
    asm volatile(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" :::
            "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
            "xmm12", "xmm13", "xmm14", "xmm15", "memory");
#elif defined(__aarch64__)
    asm volatile(
        "movi v0.2d, #0\n\tmovi v1.2d, #0\n\tmovi v2.2d, #0\n\tmovi v3.2d, #0\n\t"
        "movi v4.2d, #0\n\tmovi v5.2d, #0\n\tmovi v6.2d, #0\n\tmovi v7.2d, #0\n\t"
        "movi v16.2d, #0\n\tmovi v17.2d, #0\n\tmovi v18.2d, #0\n\tmovi v19.2d, #0\n\t"
        "movi v20.2d, #0\n\tmovi v21.2d, #0\n\tmovi v22.2d, #0\n\tmovi v23.2d, #0\n\t"
        "movi v24.2d, #0\n\tmovi v25.2d, #0\n\tmovi v26.2d, #0\n\tmovi v27.2d, #0\n\t"
        "movi v28.2d, #0\n\tmovi v29.2d, #0\n\tmovi v30.2d, #0\n\tmovi v31.2d, #0" :::
            "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23",
            "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31", "memory");
#endif
}

// Zeroes the vector registers that a call may change (on x86-64 all of them: ymm0-15, and zmm0-31
// where the CPU has AVX-512; on AArch64 v0-v7 and v16-v31), whatever the code before used. Not
// inlined: the registers are the caller's to lose at any call, so no clobber reaches it.
[[gnu::noinline]] inline void ClearVectorRegisters() noexcept {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) {
        // An EVEX write of xmm16-31 zeroes the whole of zmm16-31; vzeroall below takes zmm0-15.
        asm volatile(
            "vpxord %%xmm16, %%xmm16, %%xmm16\n\tvpxord %%xmm17, %%xmm17, %%xmm17\n\t"
            "vpxord %%xmm18, %%xmm18, %%xmm18\n\tvpxord %%xmm19, %%xmm19, %%xmm19\n\t"
            "vpxord %%xmm20, %%xmm20, %%xmm20\n\tvpxord %%xmm21, %%xmm21, %%xmm21\n\t"
            "vpxord %%xmm22, %%xmm22, %%xmm22\n\tvpxord %%xmm23, %%xmm23, %%xmm23\n\t"
            "vpxord %%xmm24, %%xmm24, %%xmm24\n\tvpxord %%xmm25, %%xmm25, %%xmm25\n\t"
            "vpxord %%xmm26, %%xmm26, %%xmm26\n\tvpxord %%xmm27, %%xmm27, %%xmm27\n\t"
            "vpxord %%xmm28, %%xmm28, %%xmm28\n\tvpxord %%xmm29, %%xmm29, %%xmm29\n\t"
            "vpxord %%xmm30, %%xmm30, %%xmm30\n\tvpxord %%xmm31, %%xmm31, %%xmm31" ::: "memory");
    }
    if (__builtin_cpu_supports("avx")) {
        asm volatile("vzeroall" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                     "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory");
    } else {
        ClearBaseVectorRegisters();
    }
#elif defined(__aarch64__)
    ClearBaseVectorRegisters();
#endif
}

}  // namespace Des::detail
