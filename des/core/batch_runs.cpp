// SPDX-License-Identifier: MIT
// The serial modes over many messages, a lane of the bitsliced engine in force per message
// (des/core/batch.h). Each step stages one DES input per busy lane (its chain, or for CBC its next
// block XORed into it), runs one batch in place, and takes each lane's output on to its message.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "des/core/batch.h"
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

// Where a busy lane of the batch stands in its message.
struct Slot {
    BatchLane* lane;
    const std::uint8_t* src;  // the next DES call's bytes
    std::uint8_t* dst;
    std::size_t left;    // DES calls left in this segment (the message's blocks, or its tail)
    std::size_t bytes;   // bytes of each: 8, 1 for CFB-8, the tail's count for the tail
    bool tail_next;      // the tail comes after this segment
    bool busy;
};

// A message with at least one DES call, from its start.
void Begin(BatchMode mode, Slot& slot, BatchLane& lane) noexcept {
    slot.lane = &lane;
    slot.busy = true;
    const std::size_t head = mode == BatchMode::Cfb8Encrypt ? lane.length : lane.length / 8;
    if (head != 0) {
        slot.src = lane.in;
        slot.dst = lane.out;
        slot.left = head;
        slot.bytes = mode == BatchMode::Cfb8Encrypt ? 1 : 8;
        slot.tail_next = lane.tail != 0;
    } else {
        slot.src = lane.tail_in;
        slot.dst = lane.tail_out;
        slot.left = 1;
        slot.bytes = lane.tail;
        slot.tail_next = false;
    }
}

// The DES input of a slot's next call: its chain, with CBC's next block XORed in.
std::uint64_t InputOf(BatchMode mode, const Slot& slot) noexcept {
    std::uint64_t x;
    std::memcpy(&x, slot.lane->chain.data(), 8);
    if (XorsBlockIn(mode)) {
        std::uint64_t p;
        std::memcpy(&p, slot.src, 8);
        x ^= p;
    }
    return x;
}

// Takes the DES output `z` of a slot's call on to its message; true when the message is done.
bool Consume(BatchMode mode, Slot& slot, const std::uint8_t* z) noexcept {
    Block& chain = slot.lane->chain;
    switch (mode) {
    case BatchMode::CbcEncrypt:
        std::memcpy(slot.dst, z, 8);
        std::memcpy(chain.data(), z, 8);
        break;
    case BatchMode::CbcMac: std::memcpy(chain.data(), z, 8); break;
    case BatchMode::Cfb64Encrypt:
    case BatchMode::Ofb:
        if (slot.bytes == 8) {
            std::uint64_t p, k;
            std::memcpy(&p, slot.src, 8);
            std::memcpy(&k, z, 8);
            p ^= k;
            std::memcpy(slot.dst, &p, 8);
            std::memcpy(chain.data(), mode == BatchMode::Ofb ? z : slot.dst, 8);
        } else {
            for (std::size_t i = 0; i < slot.bytes; ++i) slot.dst[i] = static_cast<std::uint8_t>(slot.src[i] ^ z[i]);
            std::memcpy(chain.data(), z, 8);
        }
        break;
    case BatchMode::Cfb8Encrypt: {
        const auto c = static_cast<std::uint8_t>(slot.src[0] ^ z[0]);
        slot.dst[0] = c;
        std::memmove(chain.data(), chain.data() + 1, 7);
        chain[7] = c;
        break;
    }
    }
    slot.src += slot.bytes;
    if (mode != BatchMode::CbcMac) slot.dst += slot.bytes;
    if (--slot.left != 0) return false;
    if (!slot.tail_next) return true;
    slot.src = slot.lane->tail_in;
    slot.dst = slot.lane->tail_out;
    slot.left = 1;
    slot.bytes = slot.lane->tail;
    slot.tail_next = false;
    return false;
}

// One batch's DES inputs, the lanes' keys (as given, then sliced) and where each lane stands.
struct Staging {
    alignas(64) std::uint8_t blocks[bitslice::kMaxLanes * 8];
    alignas(64) std::uint8_t key_rows[3][bitslice::kMaxLanes * 8];
    alignas(64) std::uint8_t key_words[3][bitslice::kMaxLanes * 8];
    Slot slots[bitslice::kMaxLanes];
};

// Below this many busy lanes a batch costs more than their chains on the scalar engine: a serial
// scalar block is about as dear as a batch's worth of blocks divided by this.
std::size_t BusyLanesWorthABatch(const bitslice::SlicedEngine& e) noexcept {
    return std::max<std::size_t>(2, e.min_blocks / 2);
}

}  // namespace

void RunBatch(BatchMode mode, Schedule* keys, std::size_t key_length, std::span<BatchLane> lanes) {
    // The messages with something to do, longest first: the lanes then end close together.
    std::vector<BatchLane*> order;
    order.reserve(lanes.size());
    for (BatchLane& lane : lanes)
        if (CallsOf(mode, lane) != 0) order.push_back(&lane);
    std::stable_sort(order.begin(), order.end(),
                     [mode](const BatchLane* a, const BatchLane* b) { return CallsOf(mode, *a) > CallsOf(mode, *b); });

    Schedule lane_schedule;  // a lane's own key, for the scalar engine
    const auto scalar = [&](BatchLane& lane, const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes,
                            bool with_tail) {
        if (keys == nullptr) lane_schedule.Load({lane.key, key_length});
        Schedule& k = keys != nullptr ? *keys : lane_schedule;
        ScalarSegment(mode, k, lane, src, dst, bytes);
        if (with_tail) ScalarSegment(mode, k, lane, lane.tail_in, lane.tail_out, lane.tail);
    };
    const bitslice::SlicedEngine* e = ActiveSlicedEngine();
    if (e == nullptr || order.size() < BusyLanesWorthABatch(*e)) {
        for (BatchLane* lane : order) scalar(*lane, lane->in, lane->out, lane->length, true);
        return;
    }

    const auto staging = std::make_unique<Staging>();
    Staging& st = *staging;
    const std::size_t width = e->lanes, row_bytes = 8 * width;
    const unsigned stages = keys != nullptr ? keys->Stages() : key_length == 8 ? 1 : 3;
    bitslice::SlicedKeys shared{};
    if (keys != nullptr) shared = SlicedPlanOf(*keys, false);
    // Encryption: E(K1) D(K2) E(K3); with 16 key bytes K3 is K1, sliced once.
    const bitslice::LaneKeys own{{st.key_words[0], st.key_words[1], key_length == 16 ? st.key_words[0] : st.key_words[2]},
                                 {false, true, false},
                                 stages};
    const unsigned sliced_stages = stages == 3 && key_length == 16 ? 2 : stages;
    const auto take_key = [&](std::size_t slot, const BatchLane& lane) {
        for (unsigned s = 0; s < sliced_stages; ++s) std::memcpy(st.key_rows[s] + 8 * slot, lane.key + 8 * s, 8);
    };

    std::size_t next = 0, busy = 0;
    bool keys_changed = true;
    for (std::size_t i = 0; i < width; ++i) {
        Slot& slot = st.slots[i];
        slot.busy = false;
        if (next < order.size()) {
            Begin(mode, slot, *order[next]);
            if (keys == nullptr) take_key(i, *order[next]);
            ++next;
            ++busy;
        } else if (keys == nullptr) {
            for (unsigned s = 0; s < sliced_stages; ++s) std::memset(st.key_rows[s] + 8 * i, 0, 8);
        }
    }
    const std::size_t worth = BusyLanesWorthABatch(*e);
    while (busy >= worth) {
        if (keys == nullptr && keys_changed) {
            for (unsigned s = 0; s < sliced_stages; ++s) e->slice_keys(st.key_rows[s], st.key_words[s]);
            keys_changed = false;
        }
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint64_t x = st.slots[i].busy ? InputOf(mode, st.slots[i]) : 0;
            std::memcpy(st.blocks + 8 * i, &x, 8);
        }
        if (keys != nullptr) e->crypt(st.blocks, st.blocks, shared, nullptr);
        else e->crypt_lanes(st.blocks, st.blocks, own);
        for (std::size_t i = 0; i < width; ++i) {
            Slot& slot = st.slots[i];
            if (!slot.busy || !Consume(mode, slot, st.blocks + 8 * i)) continue;
            if (next < order.size()) {
                Begin(mode, slot, *order[next]);
                if (keys == nullptr) {
                    take_key(i, *order[next]);
                    keys_changed = true;
                }
                ++next;
            } else {
                slot.busy = false;
                --busy;
            }
        }
    }
    // The few lanes left, and the messages that found none, on the scalar engine.
    for (std::size_t i = 0; i < width; ++i) {
        const Slot& slot = st.slots[i];
        if (slot.busy) scalar(*slot.lane, slot.src, slot.dst, slot.left * slot.bytes, slot.tail_next);
    }
    for (; next < order.size(); ++next) scalar(*order[next], order[next]->in, order[next]->out, order[next]->length, true);

    SecureWipe(st.blocks, row_bytes);
    for (unsigned s = 0; s < 3; ++s) {
        SecureWipe(st.key_rows[s], row_bytes);
        SecureWipe(st.key_words[s], row_bytes);
    }
    SecureWipe(st.slots, sizeof(Slot) * width);
    // What the batches left on the stack below this frame: their transposed blocks and keys.
    SecureWipeStackBelow<16384>();
}

}  // namespace Des::core
