// SPDX-License-Identifier: MIT
// The modes whose DES calls do not depend on each other (ECB both ways, CBC and CFB-64 decryption,
// CFB-8 decryption): long runs go through the bitsliced engine in force (engine_select.h), where
// TDEA runs its 48 rounds inside one batch, and the rest through the scalar engine two blocks at
// a time. DESX's are in whitened_runs.cpp.
#include <algorithm>
#include <cstring>

#include "des/core/plan.h"
#include "des/core/runs.h"
#include "des/core/wipe.h"
#include "des/engine/engine_select.h"

namespace Des::core::internal {

using namespace detail;

namespace {

constexpr bool UsesDecryption(Job job) noexcept { return job == Job::EcbDecrypt || job == Job::CbcDecrypt; }

// The DES input of block i and what becomes of its DES output, per job; `prev` is the block
// before i (the chaining value for i = 0). The same XORs hold in the IP domain, IP being linear.
template <Job J>
struct Step {
    static std::uint64_t DesInput(std::uint64_t x, std::uint64_t prev) noexcept {
        return J == Job::CfbDecrypt ? prev : x;
    }
    static std::uint64_t Output(std::uint64_t x, std::uint64_t prev, std::uint64_t z) noexcept {
        if constexpr (J == Job::CbcDecrypt) return z ^ prev;
        if constexpr (J == Job::CfbDecrypt) return z ^ x;
        return z;
    }
};

// The scalar engine on an independent job, two blocks interleaved. `v` is the block before the
// run (the chaining value), advanced to the run's last input block. The steps run on the blocks
// as read and written (IP is linear, so the blocks a mode XORs in come off the DES output after
// IP^-1 as well).
template <unsigned S, Job J>
void ScalarParallelRun(const ScalarPlan& plan, std::uint64_t& v, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks) noexcept {
    const RoundTables tables = LoadRoundTables();
    std::uint64_t prev = v;
    std::size_t i = 0;
    for (; i + 2 <= blocks; i += 2) {
        const std::uint64_t in0 = LoadBE64(in + 8 * i), in1 = LoadBE64(in + 8 * i + 8);
        ExpandedBlock b0 = Tagged(InitialPermutationExpanded(Step<J>::DesInput(in0, prev)));
        ExpandedBlock b1 = Tagged(InitialPermutationExpanded(Step<J>::DesInput(in1, in0)));
        StageRounds2<S>(b0, b1, plan, tables);
        StoreBE64(out + 8 * i, Step<J>::Output(in0, prev, FinalPermutationExpanded(b0)));
        StoreBE64(out + 8 * i + 8, Step<J>::Output(in1, in0, FinalPermutationExpanded(b1)));
        prev = in1;
    }
    if (i < blocks) {
        const std::uint64_t x = LoadBE64(in + 8 * i);
        const std::uint64_t z =
            FinalPermutationExpanded(StageRounds<S>(Tagged(InitialPermutationExpanded(Step<J>::DesInput(x, prev))), plan, tables));
        StoreBE64(out + 8 * i, Step<J>::Output(x, prev, z));
        prev = x;
    }
    v = prev;
}

// A short batch (padded) through a staging buffer, and the first batch of a chained job when it
// is short: its block before is `before` rather than in the buffer. For CBC and CFB each output
// block is written after the input blocks it needs are read, so `in` may equal `out`. Not
// inlined, so that its frame (the batch) lies between the caller's and the engine's, as
// SlicedFramesWiped counts it.
template <Job J>
[[gnu::noinline]] void StagedBatch(const bitslice::SlicedEngine& e, const bitslice::SlicedKeys& keys,
                                   const Block& before, const std::uint8_t* src, std::uint8_t* dst,
                                   std::size_t n) noexcept {
    alignas(64) std::uint8_t batch[bitslice::kMaxLanes * 8];
    // The DES inputs: the blocks themselves, or for CFB the blocks before them.
    if constexpr (J == Job::CfbDecrypt) {
        std::memcpy(batch, before.data(), 8);
        std::memcpy(batch + 8, src, 8 * (n - 1));
    } else {
        std::memcpy(batch, src, 8 * n);
    }
    std::memset(batch + 8 * n, 0, 8 * (e.lanes - n));
    e.crypt(batch, batch, keys, nullptr);
    for (std::size_t i = n; i-- > 0;) {  // from the last block: in place, CBC's block i - 1 is still there
        std::uint64_t z, x = 0;
        std::memcpy(&z, batch + 8 * i, 8);
        if constexpr (J == Job::CbcDecrypt) std::memcpy(&x, i == 0 ? before.data() : src + 8 * (i - 1), 8);
        if constexpr (J == Job::CfbDecrypt) std::memcpy(&x, src + 8 * i, 8);
        z ^= x;
        std::memcpy(dst + 8 * i, &z, 8);
    }
    // The batch holds the run's outputs (plaintext when decrypting) and, in the padded lanes, the
    // cipher of zero blocks under the key: neither may stay behind in the stack.
    SecureWipe(batch, 8 * e.lanes);
}

// The first whole batch of CBC or CFB decryption, whose block before is `before` rather than in
// the buffer: the engine XORs for itself, reading the ciphertext one block back from a copy,
// [before, c0 .. c(n-2)], at `shifted`. CBC's XOR operands are that copy; CFB's DES inputs are,
// and its XOR operands the blocks themselves. Only ciphertext is staged, and no plaintext goes
// through the stack. `shifted` may be `dst` when it is another buffer than `src`: the batch then
// overwrites the copy.
template <Job J>
void ShiftedBatch(const bitslice::SlicedEngine& e, const bitslice::SlicedKeys& keys, const Block& before,
                  const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* shifted) noexcept {
    std::memcpy(shifted + 8, src, 8 * (e.lanes - 1));
    std::memcpy(shifted, before.data(), 8);
    if constexpr (J == Job::CbcDecrypt) e.crypt(src, dst, keys, shifted);
    else e.crypt(shifted, dst, keys, src);
}

// The same in place, the copy in a frame of its own between the caller's and the engine's, which
// SlicedFramesWiped clears with the engine's (`staged`).
template <Job J>
[[gnu::noinline]] void ShiftedBatchInPlace(const bitslice::SlicedEngine& e, const bitslice::SlicedKeys& keys,
                                           const Block& before, std::uint8_t* data) noexcept {
    alignas(64) std::uint8_t stage[bitslice::kMaxLanes * 8];
    ShiftedBatch<J>(e, keys, before, data, data, stage);
}

// Asks for the blocks of a batch to come into the cache ahead of it. A batch of 4096 bytes is one
// page, and the hardware's prefetchers do not cross pages, so without this each batch starts by
// waiting for memory.
void PrefetchBatch(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) noexcept {
    for (std::size_t i = 0; i < bytes; i += 64) {
        __builtin_prefetch(in + i, 0, 3);
        if (out != in) __builtin_prefetch(out + i, 1, 3);
    }
}

// A StagedBatch's or ShiftedBatchInPlace's frame: the batch, and some to spare.
constexpr std::size_t kStagedFrame = bitslice::kMaxLanes * 8 + 512;

template <std::size_t EngineDepth>
void WipeEngineFrames(bool staged) noexcept {
    if (staged) SecureWipeStackBelow<EngineDepth + kStagedFrame>();
    else SecureWipeStackBelow<EngineDepth>();
}

// Wipes the frames a bitsliced engine's batches used below the caller's, called where the engine
// was: the engine's state (the blocks in bitsliced form, the halves of its transposes), which
// holds what the outputs are made of (plaintext when decrypting, P xor C, keystream) and what the
// last rounds' key bits mix with; with `staged`, the frame of a StagedBatch or ShiftedBatchInPlace
// above it too. Only the last batch's are left, each batch overwriting the one before, so one wipe
// at the end of a run clears them. Sized to the engine, since it is what a call of one batch (a
// 4 KiB call on the AVX-512 path) costs beside the ciphering: the deepest an engine's call went
// below its caller, measured with g++ 12 and clang 14, is 8.3 and 9.3 KiB for the AVX-512 engine's
// 512 lanes, 4.9 and 5.0 KiB for the AVX2 engine's 256, 2.0 and 1.7 KiB for the portable engine's
// 64, and 2.3 KiB for the NEON engine's 128 (g++, under qemu-user), each wiped with 1.7 KiB or more
// to spare. The cipher API's stack residue test checks them on every path.
[[gnu::noinline]] void SlicedFramesWiped(const bitslice::SlicedEngine& e, bool staged) noexcept {
    if (e.lanes > 256) WipeEngineFrames<11 * 1024>(staged);
    else if (e.lanes > 128) WipeEngineFrames<7 * 1024>(staged);
    else WipeEngineFrames<4 * 1024>(staged);
}

// The bitsliced engine on whole batches from the start of the run and a padded one after them if at
// least e.min_blocks remain; returns the number of blocks done, and wipes what the engine left
// below. `prev` is the block before the run (the chaining value), advanced to the last input
// block done.
//
// The batches run from the last to the first. CBC and CFB decryption then read the blocks before a
// batch (its XOR operands or DES inputs) where they lie, even in place (`in` == `out`): the batch
// below has not been written yet. The first batch, whose block before is `prev`, has its ciphertext
// copied one block back (ShiftedBatch); only the short one goes through a staging buffer.
template <Job J>
std::size_t SlicedRun(const bitslice::SlicedEngine& e, Keys keys, Block& prev, const std::uint8_t* in,
                      std::uint8_t* out, std::size_t blocks) noexcept {
    const std::size_t whole = blocks / e.lanes;
    const std::size_t rest = blocks % e.lanes >= e.min_blocks ? blocks % e.lanes : 0;
    const std::size_t done = whole * e.lanes + rest;
    if (done == 0) return 0;
    const bitslice::SlicedKeys plan = SlicedPlanOf(keys, UsesDecryption(J));
    const Block first_before = prev;
    std::memcpy(prev.data(), in + 8 * (done - 1), 8);  // read before it may be overwritten
    constexpr bool chained = J == Job::CbcDecrypt || J == Job::CfbDecrypt;
    bool staged = rest != 0;
    for (std::size_t b = whole + (rest != 0); b-- > 0;) {
        const std::size_t s = b * e.lanes, n = b < whole ? e.lanes : rest;
        const std::uint8_t* src = in + 8 * s;
        std::uint8_t* dst = out + 8 * s;
        if (b > 0) PrefetchBatch(src - 8 * e.lanes, dst - 8 * e.lanes, 8 * e.lanes);
        if (n < e.lanes) {
            Block before = first_before;
            if (s != 0) std::memcpy(before.data(), src - 8, 8);
            StagedBatch<J>(e, plan, before, src, dst, n);
        } else if constexpr (chained) {
            if (s == 0 && src == dst) {
                ShiftedBatchInPlace<J>(e, plan, first_before, dst);
                staged = true;
            } else if (s == 0) {
                ShiftedBatch<J>(e, plan, first_before, src, dst, dst);
            } else if constexpr (J == Job::CbcDecrypt) e.crypt(src, dst, plan, src - 8);
            else e.crypt(src - 8, dst, plan, src);
        } else {
            e.crypt(src, dst, plan, nullptr);
        }
    }
    SlicedFramesWiped(e, staged);
    return done;
}

// An independent job over the whole run: bitsliced batches first where the engine in force has
// one, the rest on the scalar engine. `chain` is the chaining block (unused by ECB), advanced to
// the last input block.
template <unsigned S, Job J>
void ParallelJob(Keys keys, Block& chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    const ScalarPlan plan = ScalarPlanOf(keys, UsesDecryption(J));
    const bitslice::SlicedEngine* e = ActiveSlicedEngine();
    std::uint64_t v = LoadBE64(chain.data());
    if (e == nullptr || blocks < e->min_blocks) {
        ScalarParallelRun<S, J>(plan, v, in, out, blocks);
    } else {
        Block prev = chain;
        const std::size_t done = SlicedRun<J>(*e, keys, prev, in, out, blocks);
        v = LoadBE64(prev.data());
        if (done < blocks) ScalarParallelRun<S, J>(plan, v, in + 8 * done, out + 8 * done, blocks - done);
    }
    if constexpr (J != Job::EcbEncrypt && J != Job::EcbDecrypt) StoreBE64(chain.data(), v);
}

template <unsigned S>
void ParallelRunOf(Keys keys, Job job, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                       Block& chain) noexcept {
    switch (job) {
    case Job::EcbEncrypt: return ParallelJob<S, Job::EcbEncrypt>(keys, chain, in, out, blocks);
    case Job::EcbDecrypt: return ParallelJob<S, Job::EcbDecrypt>(keys, chain, in, out, blocks);
    case Job::CbcDecrypt: return ParallelJob<S, Job::CbcDecrypt>(keys, chain, in, out, blocks);
    case Job::CfbDecrypt: return ParallelJob<S, Job::CfbDecrypt>(keys, chain, in, out, blocks);
    }
}

// CFB-8 decryption on the scalar engine, two bytes at a time: byte i's DES input is the window
// of the 8 bytes of register || ciphertext before it. Not inlined: its frame (some 5 KiB with
// clang, which copies the round tables there) is wiped below its caller's.
template <unsigned S>
[[gnu::noinline]] void Cfb8ScalarDecrypt(const ScalarPlan& plan, std::uint64_t& reg, const std::uint8_t* in,
                                         std::uint8_t* out, std::size_t bytes) noexcept {
    const RoundTables tables = LoadRoundTables();
    std::size_t i = 0;
    for (; i + 2 <= bytes; i += 2) {
        const std::uint8_t c0 = in[i], c1 = in[i + 1];
        ExpandedBlock b0 = Tagged(InitialPermutationExpanded(reg));
        ExpandedBlock b1 = Tagged(InitialPermutationExpanded((reg << 8) | c0));
        StageRounds2<S>(b0, b1, plan, tables);
        out[i] = static_cast<std::uint8_t>(c0 ^ (FinalPermutationExpanded(b0) >> 56));
        out[i + 1] = static_cast<std::uint8_t>(c1 ^ (FinalPermutationExpanded(b1) >> 56));
        reg = (reg << 16) | (static_cast<std::uint64_t>(c0) << 8) | c1;
    }
    if (i < bytes) {
        const std::uint8_t c = in[i];
        const ExpandedBlock z = StageRounds<S>(Tagged(InitialPermutationExpanded(reg)), plan, tables);
        out[i] = static_cast<std::uint8_t>(c ^ (FinalPermutationExpanded(z) >> 56));
        reg = (reg << 8) | c;
    }
}

// CFB-8 decryption of the first `bytes` bytes in bitsliced batches of windows: whole batches and
// a short one after them, from the last batch to the first. A batch reads the ciphertext bytes
// before it, which in place the batches below have not written yet.
void Cfb8SlicedDecrypt(const bitslice::SlicedEngine& e, Keys keys, const Block& chain, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t bytes) noexcept {
    const std::size_t whole = bytes / e.lanes, rest = bytes % e.lanes;
    const bitslice::SlicedKeys plan = SlicedPlanOf(keys, false);
    alignas(64) std::uint8_t windows[bitslice::kMaxLanes * 8];
    // The 8 bytes before the batch and the batch's bytes, for the first batch (the register first).
    std::uint8_t head[8 + bitslice::kMaxLanes];
    for (std::size_t b = whole + (rest != 0); b-- > 0;) {
        const std::size_t s = b * e.lanes, n = b < whole ? e.lanes : rest;
        const std::uint8_t* stream = in + s - 8;  // stream[8 + i] is ciphertext byte s + i
        if (s == 0) {
            std::memcpy(head, chain.data(), 8);
            std::memcpy(head + 8, in, n);
            stream = head;
        }
        for (std::size_t i = 0; i < n; ++i) std::memcpy(windows + 8 * i, stream + i, 8);
        if (n < e.lanes) std::memset(windows + 8 * n, 0, 8 * (e.lanes - n));
        e.crypt(windows, windows, plan, nullptr);
        for (std::size_t i = 0; i < n; ++i) out[s + i] = static_cast<std::uint8_t>(in[s + i] ^ windows[8 * i]);
    }
    SecureWipe(windows);
    SecureWipe(head);
    SlicedFramesWiped(e, false);
}

}  // namespace

void ParallelRun(Keys keys, Job job, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                 Block& chain) noexcept {
    if (keys.Whitened()) return WhitenedParallelRun(keys, job, in, out, blocks, chain);
    return keys.Stages() == 1 ? ParallelRunOf<1>(keys, job, in, out, blocks, chain)
                              : ParallelRunOf<3>(keys, job, in, out, blocks, chain);
}

void Cfb8DecryptRun(Keys keys, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, Block& chain) noexcept {
    if (keys.Whitened()) {
        WhitenedCfb8DecryptRun(keys, in, out, bytes, chain);
        return;
    }
    if (bytes == 0) return;
    // The new register: the last 8 bytes of register || ciphertext, read before they may be
    // overwritten.
    Block next;
    if (bytes >= 8) {
        std::memcpy(next.data(), in + bytes - 8, 8);
    } else {
        std::memcpy(next.data(), chain.data() + bytes, 8 - bytes);
        std::memcpy(next.data() + 8 - bytes, in, bytes);
    }
    const bitslice::SlicedEngine* e = ActiveSlicedEngine();
    // Bytes for the bitsliced engine: whole batches, and a short one of at least e->min_blocks.
    std::size_t sliced = 0;
    if (e != nullptr && bytes >= e->min_blocks) {
        const std::size_t rest = bytes % e->lanes;
        sliced = bytes - rest + (rest >= e->min_blocks ? rest : 0);
    }
    // The scalar tail first: it reads the ciphertext bytes before it, which the bitsliced batches
    // would overwrite in place; they in turn read nothing past their own bytes.
    if (sliced < bytes) {
        // The register before byte `sliced`: the 8 bytes of register || ciphertext before it
        // (`sliced` is 0 or at least one batch's minimum, more than 8).
        std::uint64_t reg = sliced == 0 ? LoadBE64(chain.data()) : LoadBE64(in + sliced - 8);
        const ScalarPlan plan = ScalarPlanOf(keys, false);
        if (keys.Stages() == 1) Cfb8ScalarDecrypt<1>(plan, reg, in + sliced, out + sliced, bytes - sliced);
        else Cfb8ScalarDecrypt<3>(plan, reg, in + sliced, out + sliced, bytes - sliced);
        SecureWipeStackBelow<8 * 1024>();
    }
    if (sliced > 0) {
        Cfb8SlicedDecrypt(*e, keys, chain, in, out, sliced);
    }
    chain = next;
}

}  // namespace Des::core::internal
