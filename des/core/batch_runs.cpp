// SPDX-License-Identifier: MIT
// The serial modes over many messages, a lane of the bitsliced engine in force per message
// (des/core/batch_runs.h). Each step stages one DES input per busy lane (its chain, or for CBC its next
// block XORed into it), runs one batch in place, and takes each lane's output on to its message.
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "des/core/batch_runs.h"
#include "des/core/plan.h"
#include "des/engine/engine_select.h"
#include "des/core/wipe.h"

namespace Des::core {

using namespace detail;
using namespace internal;

namespace {

constexpr Mode CoreModeOf(BatchMode mode) noexcept {
    switch (mode) {
    case BatchMode::CbcEncrypt:
    case BatchMode::CbcMac: return Mode::Cbc;
    case BatchMode::Cfb64Encrypt: return Mode::Cfb64;
    case BatchMode::Cfb8Encrypt: return Mode::Cfb8;
    case BatchMode::Ofb: break;
    }
    return Mode::Ofb;
}

constexpr bool XorsBlockIn(BatchMode mode) noexcept { return mode == BatchMode::CbcEncrypt || mode == BatchMode::CbcMac; }

// The DES calls of a lane's message.
std::size_t CallsOf(BatchMode mode, const BatchLane& lane) noexcept {
    if (mode == BatchMode::Cfb8Encrypt) return lane.length;
    return lane.length / 8 + (lane.tail != 0 ? 1 : 0);
}

// `bytes` of a lane's message from `src` to `dst` on the scalar engine, advancing its chain: whole
// blocks (any bytes for CFB-8), or for CFB-64 and OFB a last block begun.
void ScalarSegment(BatchMode mode, Keys keys, BatchLane& lane, const std::uint8_t* src, std::uint8_t* dst,
                   std::size_t bytes) noexcept {
    if (bytes == 0) return;
    if (mode == BatchMode::CbcMac) {
        alignas(64) std::uint8_t scratch[512];
        for (std::size_t i = 0; i < bytes; i += sizeof scratch) {
            const std::size_t n = std::min(bytes - i, sizeof scratch);
            Run(keys, Mode::Cbc, Direction::Encrypt, {src + i, n}, {scratch, n}, lane.chain);
        }
        SecureWipe(scratch);
        return;
    }
    const std::size_t whole = mode == BatchMode::Cfb8Encrypt ? bytes : bytes / 8 * 8;
    if (whole != 0) Run(keys, CoreModeOf(mode), Direction::Encrypt, {src, whole}, {dst, whole}, lane.chain);
    if (whole < bytes) {
        Block z;
        EncryptBlock(keys, lane.chain.data(), z.data());
        for (std::size_t i = whole; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(src[i] ^ z[i - whole]);
        lane.chain = z;
        SecureWipe(z);
    }
}

// Each lane reads its message and writes its output through a window of this many bytes: the
// lanes' messages often lie a page apart (buffers of 4 KiB), so that a block of each, at the
// same offset, would fall in the same cache set and evict each other at every step.
constexpr std::size_t kWindow = 64;

// Where a busy lane of the batch stands in its message. Its window holds the bytes of the
// segment (the message's blocks, or its tail) from `dst` on: outputs before its cursor's `pos`,
// inputs from there to `len`.
struct Slot {
    BatchLane* lane;
    const std::uint8_t* src;  // the segment's first byte not yet in the window
    std::uint8_t* dst;        // where the window goes
    std::size_t rest;         // the segment's bytes not yet in the window
    bool tail_next;           // the tail comes after this segment
    bool ended;  // chains kept in bit slices: the message is done, its chain not yet taken
};

// What every step reads and writes of a lane, apart from its slot (read only when its window is
// used up): four bytes a lane, so that with 512 lanes the steps' working set (windows, blocks,
// cursors) stays within the first-level cache.
struct Cursor {
    std::uint8_t pos, len;  // in the window
    std::uint8_t bytes;     // of each DES call's input: 8, 1 for CFB-8, the tail's count for the tail
    bool busy;
};
static_assert(kWindow <= 255);

// One batch's DES inputs, CFB-8's registers, the lanes' windows, their keys (as given, then
// sliced) and where each lane stands. Between steps a busy lane's next DES input is its block
// here: its chain, XORed with its next block for CBC.
struct Staging {
    alignas(64) std::uint8_t blocks[bitslice::kMaxLanes * 8];
    alignas(64) std::uint64_t registers[bitslice::kMaxLanes];
    alignas(64) std::uint8_t windows[bitslice::kMaxLanes][kWindow];
    alignas(64) std::uint8_t key_rows[3][bitslice::kMaxLanes * 8];
    alignas(64) std::uint8_t key_words[3][bitslice::kMaxLanes * 8];
    // CBC-MAC chains kept in bit slices between steps (SlicedEngine::chain_step), and as bytes.
    alignas(64) std::uint8_t state[bitslice::kMaxLanes * 8];
    alignas(64) std::uint8_t chains[bitslice::kMaxLanes * 8];
    Cursor cursors[bitslice::kMaxLanes];
    Slot slots[bitslice::kMaxLanes];
};

std::uint64_t Load64(const std::uint8_t* p) noexcept {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}
void Store64(std::uint8_t* p, std::uint64_t x) noexcept { std::memcpy(p, &x, 8); }

// A CFB-8 register as it lies in memory, one ciphertext byte on.
std::uint64_t ShiftIn(std::uint64_t reg, std::uint8_t c) noexcept {
    if constexpr (std::endian::native == std::endian::little) return (reg >> 8) | (static_cast<std::uint64_t>(c) << 56);
    else return (reg << 8) | c;
}

// The slot's next bytes into its window.
void FillWindow(Staging& st, std::size_t i) noexcept {
    Slot& slot = st.slots[i];
    const std::size_t n = std::min(kWindow, slot.rest);
    if (n == kWindow) std::memcpy(st.windows[i], slot.src, kWindow);  // a whole window, inlined
    else std::memcpy(st.windows[i], slot.src, n);
    slot.src += n;
    slot.rest -= n;
    st.cursors[i].pos = 0;
    st.cursors[i].len = static_cast<std::uint8_t>(n);
}

// The slot's segment: the message's blocks (or bytes), or its tail.
template <BatchMode M>
void StartSegment(Staging& st, std::size_t i, bool tail) noexcept {
    Slot& slot = st.slots[i];
    const BatchLane& lane = *slot.lane;
    slot.src = tail ? lane.tail_in : lane.in;
    slot.dst = tail ? lane.tail_out : lane.out;
    slot.rest = tail ? lane.tail : M == BatchMode::Cfb8Encrypt ? lane.length : lane.length / 8 * 8;
    st.cursors[i].bytes = static_cast<std::uint8_t>(tail ? lane.tail : M == BatchMode::Cfb8Encrypt ? 1 : 8);
    slot.tail_next = !tail && lane.tail != 0;
    FillWindow(st, i);
}

// Points slot i at the start of `lane`'s message (at least one DES call) and stages its first input.
// `Sliced` (CbcMac only): the chains are kept in bit slices, so a lane's block is its message's
// block alone, and its IV goes to the chains as bytes.
template <BatchMode M, bool Sliced = false>
void Begin(Staging& st, std::size_t i, BatchLane& lane) noexcept {
    Slot& slot = st.slots[i];
    slot.lane = &lane;
    st.cursors[i].busy = true;
    slot.ended = false;
    const bool head = (M == BatchMode::Cfb8Encrypt ? lane.length : lane.length / 8) != 0;
    StartSegment<M>(st, i, !head);
    std::uint64_t x = Load64(lane.chain.data());
    if constexpr (Sliced) {
        Store64(st.chains + 8 * i, x);
        Store64(st.blocks + 8 * i, Load64(st.windows[i]));
        return;
    }
    if constexpr (M == BatchMode::Cfb8Encrypt) st.registers[i] = x;
    if constexpr (XorsBlockIn(M)) x ^= Load64(st.windows[i]);
    Store64(st.blocks + 8 * i, x);
}

// Takes slot i's DES output (in its block) on to its message and stages the next input; true when
// the message is done, its chain then stored in its lane. `Sliced` as for Begin: the step only
// stages the next block, and the chain of a message done is left to the caller.
template <BatchMode M, bool Sliced = false>
bool Step(Staging& st, std::size_t i) noexcept {
    Cursor& cur = st.cursors[i];
    std::uint8_t* const block = st.blocks + 8 * i;
    std::uint8_t* const window = st.windows[i];
    std::uint8_t* const at = window + cur.pos;
    const std::uint64_t z = Sliced ? 0 : Load64(block);
    std::uint64_t chain = z;
    if constexpr (M == BatchMode::CbcEncrypt) Store64(at, z);
    if constexpr (M == BatchMode::Cfb64Encrypt || M == BatchMode::Ofb) {
        if (cur.bytes == 8) {
            const std::uint64_t c = Load64(at) ^ z;
            Store64(at, c);
            if constexpr (M == BatchMode::Cfb64Encrypt) chain = c;
        } else {
            for (std::size_t k = 0; k < cur.bytes; ++k) at[k] = static_cast<std::uint8_t>(at[k] ^ block[k]);
        }
    }
    if constexpr (M == BatchMode::Cfb8Encrypt) {
        const auto c = static_cast<std::uint8_t>(at[0] ^ block[0]);
        at[0] = c;
        chain = st.registers[i] = ShiftIn(st.registers[i], c);
    }
    cur.pos = static_cast<std::uint8_t>(cur.pos + cur.bytes);
    if (cur.pos == cur.len) {
        Slot& slot = st.slots[i];
        if constexpr (M != BatchMode::CbcMac) {
            if (cur.len == kWindow) std::memcpy(slot.dst, window, kWindow);
            else std::memcpy(slot.dst, window, cur.len);
            slot.dst += cur.len;
        }
        if (slot.rest != 0) {
            FillWindow(st, i);
        } else if (slot.tail_next) {
            StartSegment<M>(st, i, true);
        } else {
            if constexpr (!Sliced) Store64(slot.lane->chain.data(), chain);
            return true;
        }
    }
    if constexpr (Sliced) {
        Store64(block, Load64(window + cur.pos));
        return false;
    }
    if constexpr (XorsBlockIn(M)) chain ^= Load64(window + cur.pos);
    Store64(block, chain);
    return false;
}

// A busy slot's message from where it stands onto the scalar engine: its chain into its lane, the
// outputs in its window written; returns where the rest of the segment begins. `Sliced`: the chain
// is the one in the chains as bytes.
template <BatchMode M, bool Sliced = false>
const std::uint8_t* Leave(Staging& st, std::size_t i) noexcept {
    Slot& slot = st.slots[i];
    const Cursor& cur = st.cursors[i];
    std::uint64_t chain = M == BatchMode::Cfb8Encrypt ? st.registers[i] : Load64(st.blocks + 8 * i);
    if constexpr (Sliced) chain = Load64(st.chains + 8 * i);
    else if constexpr (XorsBlockIn(M)) chain ^= Load64(st.windows[i] + cur.pos);
    Store64(slot.lane->chain.data(), chain);
    if constexpr (M != BatchMode::CbcMac) {
        std::memcpy(slot.dst, st.windows[i], cur.pos);
        slot.dst += cur.pos;
    }
    // The inputs still in the window lie in the message as they were (outputs go only where the
    // inputs have been read).
    slot.rest += static_cast<std::size_t>(cur.len - cur.pos);
    return slot.src - (cur.len - cur.pos);
}

// A narrower engine may serve a few messages better: of the engine in force and the narrower ones
// this CPU runs, the one with the fewest batches times a batch's cost, about 1 : 1.8 : 2.5 for
// 64, 256 and 512 lanes (measured; NEON's 128 as 64-bit words').
const bitslice::SlicedEngine* EngineFor(std::size_t messages) noexcept {
    const bitslice::SlicedEngine* e = ActiveSlicedEngine();
    if (e == nullptr) return nullptr;
    struct Candidate {
        const bitslice::SlicedEngine* engine;
        double cost;
    };
    Candidate candidates[3] = {{e, 1.0}, {nullptr, 0}, {nullptr, 0}};
    std::size_t n = 1;
    const EnginePath path = ActiveEnginePath();
    if (path == EnginePath::Avx512) {
        candidates[0].cost = 2.5;
        if (EnginePathAvailable(EnginePath::Avx2)) candidates[n++] = {bitslice::Avx2Engine(), 1.8};
    }
    if (path == EnginePath::Avx2) candidates[0].cost = 1.8;
    if (path == EnginePath::Avx512 || path == EnginePath::Avx2) candidates[n++] = {bitslice::PortableEngine(), 1.0};
    const bitslice::SlicedEngine* best = e;
    double best_cost = 1e300;
    for (std::size_t k = 0; k < n; ++k) {
        if (candidates[k].engine == nullptr) continue;
        const double batches = static_cast<double>((messages + candidates[k].engine->lanes - 1) / candidates[k].engine->lanes);
        if (batches * candidates[k].cost < best_cost) {
            best_cost = batches * candidates[k].cost;
            best = candidates[k].engine;
        }
    }
    return best;
}

// Below this many busy lanes a batch costs more than their chains on the scalar engine.
std::size_t BusyLanesWorthABatch(const bitslice::SlicedEngine& e) noexcept {
    return std::max<std::size_t>(2, e.min_blocks / 2);
}

// At the top of a run: when it returns, what the calls it made left on the stack below its frame
// (the scalar engine's blocks and round keys, a lane key's schedule, the bitsliced batches'
// transposed blocks and keys) is wiped, and the vector registers cleared. The deepest are the
// AVX-512 batches with a key per lane, some 18 KiB (measured with g++): 32 KiB leaves room.
using StackBelowWipedOnExit = StackWipedOnExit<32768>;

// What a run staged: blocks, registers, windows, the lanes' keys, the chains kept in bit slices.
void WipeStaging(Staging& st, std::size_t width, unsigned sliced_stages, bool chains) noexcept {
    const std::size_t row_bytes = 8 * width;
    SecureWipe(st.blocks, row_bytes);
    SecureWipe(st.registers, 8 * width);
    SecureWipe(st.windows, kWindow * width);
    for (unsigned s = 0; s < sliced_stages; ++s) {
        SecureWipe(st.key_rows[s], row_bytes);
        SecureWipe(st.key_words[s], row_bytes);
    }
    if (chains) {
        SecureWipe(st.state, row_bytes);
        SecureWipe(st.chains, row_bytes);
    }
    SecureWipe(st.cursors, sizeof(Cursor) * width);
    SecureWipe(st.slots, sizeof(Slot) * width);
}

// Whether keeping the chains in bit slices pays for the messages of `order` (longest first) on
// `width` lanes: it saves a transpose at every step, and costs two at each step where a message
// ends (its chain out, the next message's IV in). Those steps come from the lanes' schedule run on
// the messages' lengths alone (lanes refilled as they end, as the batch does).
bool SlicedChainsPay(const std::vector<BatchLane*>& order, std::size_t width) {
    constexpr BatchMode M = BatchMode::CbcMac;
    if (order.empty()) return false;
    const std::size_t longest = CallsOf(M, *order.front());
    if (longest == CallsOf(M, *order.back())) return longest > 2;  // every lane ends at once, each time
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ends;  // the busy lanes' last steps
    std::size_t next = 0;
    for (; next < order.size() && next < width; ++next) ends.push(CallsOf(M, *order[next]));
    std::size_t events = 0, last = 0;
    while (!ends.empty()) {
        const std::size_t step = ends.top();
        ends.pop();
        if (step != last) ++events;
        last = step;
        if (next < order.size()) ends.push(step + CallsOf(M, *order[next++]));
    }
    return 2 * events < last;
}

// The CBC-MACs of `order` with their chains kept in bit slices (SlicedEngine::chain_step), under
// `shared` or, where it is null, each lane's own key (`own`, from `take_key`); as RunBatchOf's
// loop otherwise, the last few chains to `scalar`.
template <class TakeKey, class Scalar>
void RunSlicedChains(Staging& st, const bitslice::SlicedEngine& e, const std::vector<BatchLane*>& order,
                     const bitslice::SlicedKeys* shared, const bitslice::LaneKeys& own, unsigned sliced_stages,
                     const TakeKey& take_key, const Scalar& scalar) {
    constexpr BatchMode M = BatchMode::CbcMac;
    const std::size_t width = e.lanes;
    std::size_t next = 0, busy = 0;
    for (std::size_t i = 0; i < width; ++i) {
        st.cursors[i].busy = false;
        st.slots[i].ended = false;
        if (next < order.size()) {
            Begin<M, true>(st, i, *order[next]);
            take_key(i, order[next]);
            ++next;
            ++busy;
        } else {
            Store64(st.blocks + 8 * i, 0);
            Store64(st.chains + 8 * i, 0);
            take_key(i, nullptr);
        }
    }
    e.slice_chains(st.chains, st.state);
    bool keys_changed = true;
    const std::size_t worth = BusyLanesWorthABatch(e);
    while (busy >= worth) {
        if (sliced_stages != 0 && keys_changed) {
            for (unsigned s = 0; s < sliced_stages; ++s) e.slice_keys(st.key_rows[s], st.key_words[s]);
            keys_changed = false;
        }
        e.chain_step(st.state, st.blocks, shared, shared != nullptr ? nullptr : &own);
        bool ended = false;
        for (std::size_t i = 0; i < width; ++i) {
            if (st.cursors[i].busy && Step<M, true>(st, i)) ended = st.slots[i].ended = true;
        }
        if (!ended) continue;
        // The chains out: those of the messages done to their lanes, the next messages' IVs in.
        e.unslice_chains(st.state, st.chains);
        for (std::size_t i = 0; i < width; ++i) {
            Slot& slot = st.slots[i];
            if (!slot.ended) continue;
            slot.ended = false;
            std::memcpy(slot.lane->chain.data(), st.chains + 8 * i, 8);
            if (next < order.size()) {
                Begin<M, true>(st, i, *order[next]);
                if (sliced_stages != 0) {
                    take_key(i, order[next]);
                    keys_changed = true;
                }
                ++next;
            } else {
                st.cursors[i].busy = false;
                --busy;
                Store64(st.blocks + 8 * i, 0);
            }
        }
        e.slice_chains(st.chains, st.state);
    }
    if (busy != 0) e.unslice_chains(st.state, st.chains);
    for (std::size_t i = 0; i < width; ++i) {
        const Slot& slot = st.slots[i];
        if (!st.cursors[i].busy) continue;
        const std::uint8_t* from = Leave<M, true>(st, i);
        scalar(*slot.lane, from, slot.dst, slot.rest, slot.tail_next);
    }
    for (; next < order.size(); ++next) scalar(*order[next], order[next]->in, order[next]->out, order[next]->length, true);
}

template <BatchMode M>
void RunBatchOf(Schedule* keys, Cipher cipher, std::span<BatchLane> lanes) {
    const StackBelowWipedOnExit wipe;
    const std::size_t key_length = KeyBytes(cipher);
    // The messages with something to do, longest first: the lanes then end close together.
    std::vector<BatchLane*> order;
    order.reserve(lanes.size());
    for (BatchLane& lane : lanes)
        if (CallsOf(M, lane) != 0) order.push_back(&lane);
    const auto longer = [](const BatchLane* a, const BatchLane* b) { return CallsOf(M, *a) > CallsOf(M, *b); };
    if (!std::is_sorted(order.begin(), order.end(), longer)) std::stable_sort(order.begin(), order.end(), longer);

    // A lane's own key, for the scalar engine: on the heap, as a schedule is large (some 19 KiB),
    // and the frames of this run's calls then lie within the wipe below it.
    std::unique_ptr<Schedule> lane_schedule;
    const auto scalar = [&](BatchLane& lane, const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes,
                            bool with_tail) {
        if (keys == nullptr) {
            if (!lane_schedule) lane_schedule = std::make_unique<Schedule>();
            lane_schedule->Load(cipher, {lane.key, key_length});
        }
        Schedule& k = keys != nullptr ? *keys : *lane_schedule;
        ScalarSegment(M, k, lane, src, dst, bytes);
        if (with_tail) ScalarSegment(M, k, lane, lane.tail_in, lane.tail_out, lane.tail);
    };
    // The bitsliced engines have no whitening.
    const bitslice::SlicedEngine* e = cipher == Cipher::Desx ? nullptr : EngineFor(order.size());
    if (e == nullptr || order.size() < BusyLanesWorthABatch(*e)) {
        for (BatchLane* lane : order) scalar(*lane, lane->in, lane->out, lane->length, true);
        return;
    }

    const auto staging = std::make_unique_for_overwrite<Staging>();
    Staging& st = *staging;
    const std::size_t width = e->lanes;
    const unsigned stages = keys != nullptr ? keys->Stages() : key_length == 8 ? 1 : 3;
    bitslice::SlicedKeys shared{};
    if (keys != nullptr) shared = SlicedPlanOf(*keys, false);
    // Encryption: E(K1) D(K2) E(K3); with 16 key bytes K3 is K1, sliced once.
    const bitslice::LaneKeys own{{st.key_words[0], st.key_words[1], key_length == 16 ? st.key_words[0] : st.key_words[2]},
                                 {false, true, false},
                                 stages};
    const unsigned sliced_stages = keys != nullptr ? 0 : stages == 3 && key_length == 16 ? 2 : stages;
    const auto take_key = [&](std::size_t slot, const BatchLane* lane) {
        for (unsigned s = 0; s < sliced_stages; ++s) {
            if (lane != nullptr) std::memcpy(st.key_rows[s] + 8 * slot, lane->key + 8 * s, 8);
            else std::memset(st.key_rows[s] + 8 * slot, 0, 8);
        }
    };

    // A MAC keeps no output but its last chain: where the engine can, the chains stay in bit
    // slices from step to step, and come out only when a message ends (to take its chain and begin
    // the next message's from its IV) or the rest goes to the scalar engine.
    if constexpr (M == BatchMode::CbcMac) {
        if (e->chain_step != nullptr && SlicedChainsPay(order, width)) {
            RunSlicedChains(st, *e, order, keys != nullptr ? &shared : nullptr, own, sliced_stages, take_key, scalar);
            WipeStaging(st, width, sliced_stages, true);
            return;
        }
    }
    std::size_t next = 0, busy = 0;
    for (std::size_t i = 0; i < width; ++i) {
        st.cursors[i].busy = false;
        if (next < order.size()) {
            Begin<M>(st, i, *order[next]);
            take_key(i, order[next]);
            ++next;
            ++busy;
        } else {
            Store64(st.blocks + 8 * i, 0);
            take_key(i, nullptr);
        }
    }
    bool keys_changed = true;
    const std::size_t worth = BusyLanesWorthABatch(*e);
    while (busy >= worth) {
        if (sliced_stages != 0 && keys_changed) {
            for (unsigned s = 0; s < sliced_stages; ++s) e->slice_keys(st.key_rows[s], st.key_words[s]);
            keys_changed = false;
        }
        if (keys != nullptr) e->crypt(st.blocks, st.blocks, shared, nullptr);
        else e->crypt_lanes(st.blocks, st.blocks, own);
        for (std::size_t i = 0; i < width; ++i) {
            if (!st.cursors[i].busy || !Step<M>(st, i)) continue;
            if (next < order.size()) {
                Begin<M>(st, i, *order[next]);
                if (sliced_stages != 0) {
                    take_key(i, order[next]);
                    keys_changed = true;
                }
                ++next;
            } else {
                st.cursors[i].busy = false;
                --busy;
            }
        }
    }
    // The few lanes left, and the messages that found none, on the scalar engine.
    for (std::size_t i = 0; i < width; ++i) {
        const Slot& slot = st.slots[i];
        if (!st.cursors[i].busy) continue;
        const std::uint8_t* from = Leave<M>(st, i);
        scalar(*slot.lane, from, slot.dst, slot.rest, slot.tail_next);
    }
    for (; next < order.size(); ++next) scalar(*order[next], order[next]->in, order[next]->out, order[next]->length, true);
    WipeStaging(st, width, sliced_stages, false);
}

}  // namespace

void RunBatch(BatchMode mode, Schedule* keys, Cipher cipher, std::span<BatchLane> lanes) {
    switch (mode) {
    case BatchMode::CbcEncrypt: return RunBatchOf<BatchMode::CbcEncrypt>(keys, cipher, lanes);
    case BatchMode::Cfb64Encrypt: return RunBatchOf<BatchMode::Cfb64Encrypt>(keys, cipher, lanes);
    case BatchMode::Cfb8Encrypt: return RunBatchOf<BatchMode::Cfb8Encrypt>(keys, cipher, lanes);
    case BatchMode::Ofb: return RunBatchOf<BatchMode::Ofb>(keys, cipher, lanes);
    case BatchMode::CbcMac: return RunBatchOf<BatchMode::CbcMac>(keys, cipher, lanes);
    }
}

}  // namespace Des::core
