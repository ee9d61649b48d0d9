// SPDX-License-Identifier: MIT
// CipherBatch and MacBatch: the messages checked and their last blocks padded first, then the
// serial modes through the core's batch (des/core/batch_runs.h), a lane a message; the other modes a
// message at a time through Cipher.
#include <cstring>
#include <functional>
#include <optional>

#include "des/api/core_link.h"
#include "des/core/padding.h"
#include "des/core/batch_runs.h"
#include "des/core/wipe.h"

namespace Des {

using detail::SecureWipe;

namespace {

std::string MessageLabel(std::size_t i) { return "message " + std::to_string(i) + ": "; }

// Throws `code` with the message's index before what `e` says.
[[noreturn]] void Rethrow(const Error& e, std::size_t i) { throw Error(e.code(), MessageLabel(i) + e.what()); }

// The messages' last blocks and the lanes the core runs, wiped when done with.
struct Lanes {
    std::vector<core::BatchLane> lanes;
    std::vector<std::array<std::uint8_t, kBlockSize>> last;
    explicit Lanes(std::size_t n) : lanes(n), last(n) {}
    // The chains (OFB's keystream, a MAC's inner blocks) and the last blocks (plaintext); the rest
    // is pointers and lengths.
    ~Lanes() {
        // Each lane whole, in one wipe: a wipe a chain costs a call each.
        if (!lanes.empty()) SecureWipe(lanes.data(), sizeof lanes[0] * lanes.size());
        if (!last.empty()) SecureWipe(last.data(), sizeof last[0] * last.size());
    }
};

// Checks a key given with a message against the batch's rule.
void CheckMessageKey(bool per_message, std::size_t wanted, std::string_view what, ByteView key, std::size_t i) {
    if (!per_message && !key.empty())
        throw Error(ErrorCode::KeyLength, MessageLabel(i) + "this batch has a key of its own; a message brings none");
    if (per_message && key.size() != wanted)
        throw Error(ErrorCode::KeyLength, MessageLabel(i) + std::string(what) + " takes a " + std::to_string(wanted) +
                                              "-byte key, not " + std::to_string(key.size()) + " bytes");
}

}  // namespace

// --- CipherBatch ----------------------------------------------------------------------------------

struct CipherBatch::State {
    CipherSpec spec{};
    Direction direction{};
    Padding padding{};
    bool per_message = false;
    std::size_t iv_length = 0;     // IvLength(spec.mode), asked once
    core::Schedule keys;           // the batch's key, for the serial modes
    std::optional<Cipher> single;  // the same key, for the other modes

    std::string Label() const { return Name(spec); }
    bool Stream() const noexcept { return padding == Padding::None && spec.mode != Mode::Ecb && spec.mode != Mode::Cbc; }
    // The modes that run through the core's batch.
    bool Serial() const noexcept {
        if (spec.mode == Mode::Ofb8) return false;  // the core's batch has no 8-bit OFB
        if (direction == Direction::Encrypt) return spec.mode != Mode::Ecb;
        return spec.mode == Mode::Ofb && padding == Padding::None;
    }
    std::size_t FinishSize(std::size_t length) const noexcept {
        if (Stream() || direction == Direction::Decrypt) return length;
        return PaddedLength(padding, length);
    }

    // Everything Cipher::Finish checks before it writes, for message i.
    void Check(const BatchMessage& m, std::size_t i) const {
        if (per_message ? m.key.size() != KeyLength(spec.algorithm) : !m.key.empty())
            CheckMessageKey(per_message, KeyLength(spec.algorithm), Name(spec.algorithm), m.key, i);
        const std::size_t wanted = iv_length;
        if (wanted == 0 && !m.iv.empty())
            throw Error(ErrorCode::IvLength, MessageLabel(i) + Label() + " takes no IV (" + std::to_string(m.iv.size()) + " bytes given)");
        if (wanted != 0 && m.iv.empty()) throw Error(ErrorCode::MissingIv, MessageLabel(i) + Label() + " needs an 8-byte IV; none given");
        if (wanted != 0 && m.iv.size() != wanted)
            throw Error(ErrorCode::IvLength, MessageLabel(i) + Label() + " takes an 8-byte IV, not " + std::to_string(m.iv.size()) + " bytes");
        const std::size_t need = FinishSize(m.in.size());
        if (m.out.size() < need)
            throw Error(ErrorCode::OutputTooSmall, MessageLabel(i) + "Run writes " + std::to_string(need) +
                                                       " bytes here; the output holds " + std::to_string(m.out.size()));
        if (Stream()) return;
        const std::size_t over = m.in.size() % kBlockSize;
        if (direction == Direction::Decrypt && over != 0)
            throw Error(ErrorCode::NotWholeBlocks, MessageLabel(i) + "a " + Label() + " ciphertext is whole 8-byte blocks; this one leaves " +
                                                       std::to_string(over) + " bytes over");
        if (padding == Padding::None && over != 0)
            throw Error(ErrorCode::NotWholeBlocks, MessageLabel(i) + Label() + " without padding needs whole 8-byte blocks; the message leaves " +
                                                       std::to_string(over) + " bytes over");
        if (direction == Direction::Decrypt && m.in.size() == 0 && padding != Padding::None && padding != Padding::Zero)
            throw Error(ErrorCode::NotWholeBlocks, MessageLabel(i) + "a " + Label() + " ciphertext with " + std::string(Name(padding)) +
                                                       " padding holds one block at least; this one is empty");
    }

    void RunSerial(std::span<BatchMessage> messages) {
        Lanes staged(messages.size());
        const bool stream = Stream();
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const BatchMessage& m = messages[i];
            core::BatchLane& lane = staged.lanes[i];
            std::memcpy(lane.chain.data(), m.iv.data(), kIvSize);
            lane.key = per_message ? m.key.data() : nullptr;
            const std::size_t size = m.in.size();
            if (stream && spec.mode == Mode::Cfb8) {
                lane.length = size;
            } else {
                lane.length = size / kBlockSize * kBlockSize;
                lane.tail = size - lane.length;
                if (!stream) {
                    // The padded last block, drawn before anything is written (NoRandom).
                    std::uint8_t* last = staged.last[i].data();
                    if (lane.tail != 0) std::memcpy(last, m.in.data() + lane.length, lane.tail);
                    try {
                        lane.tail = PadFinalBlock(padding, staged.last[i], lane.tail) == kBlockSize ? kBlockSize : 0;
                    } catch (const Error& e) {
                        Rethrow(e, i);
                    }
                    lane.tail_in = last;
                }
            }
        }
        for (std::size_t i = 0; i < messages.size(); ++i) {
            BatchMessage& m = messages[i];
            core::BatchLane& lane = staged.lanes[i];
            const std::uint8_t* in = m.in.data();
            const std::size_t size = m.in.size();
            // An output that overlaps its input elsewhere than at the same first byte takes the input first.
            if (size != 0 && in != m.out.data() && std::less<>{}(m.out.data(), in + size) &&
                std::less<>{}(in, m.out.data() + size)) {
                std::memmove(m.out.data(), in, size);
                in = m.out.data();
            }
            lane.in = in;
            lane.out = m.out.data();
            if (stream) lane.tail_in = in + lane.length;
            lane.tail_out = m.out.data() + lane.length;
            m.written = lane.length + lane.tail;
        }
        core::BatchMode mode = core::BatchMode::Ofb;
        if (spec.mode == Mode::Cbc) mode = core::BatchMode::CbcEncrypt;
        if (spec.mode == Mode::Cfb64) mode = core::BatchMode::Cfb64Encrypt;
        if (spec.mode == Mode::Cfb8) mode = core::BatchMode::Cfb8Encrypt;
        core::RunBatch(mode, per_message ? nullptr : &keys, api::CoreCipher(spec.algorithm), staged.lanes);
    }

    void RunEach(std::span<BatchMessage> messages) {
        std::optional<std::size_t> bad;
        std::optional<Error> first_bad;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            BatchMessage& m = messages[i];
            try {
                if (per_message) {
                    Cipher c(spec, direction, padding, m.key, m.iv);
                    m.written = c.Finish(m.in, m.out);
                } else {
                    single->Restart(m.iv);
                    m.written = single->Finish(m.in, m.out);
                }
            } catch (const Error& e) {
                if (e.code() != ErrorCode::BadPadding) Rethrow(e, i);
                m.written = 0;
                if (!bad) {
                    bad = i;
                    first_bad.emplace(e);
                }
            }
        }
        if (bad) Rethrow(*first_bad, *bad);
    }
};

CipherBatch::CipherBatch(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}

CipherBatch::CipherBatch(Algorithm algorithm, Mode mode, Direction direction, Padding padding, ByteView key)
    : CipherBatch(KeyPerMessage(algorithm, mode, direction, padding)) {
    const api::KeyWipedOnExit wipe;
    State& s = *state_;
    api::LoadKey(s.keys, algorithm, key);
    const std::array<std::uint8_t, kIvSize> zero{};
    s.single.emplace(algorithm, mode, direction, padding, key, IvLength(mode) == 0 ? ByteView{} : ByteView(zero));
    s.per_message = false;
}

CipherBatch CipherBatch::KeyPerMessage(Algorithm algorithm, Mode mode, Direction direction, Padding padding) {
    (void)KeyLength(algorithm);  // ErrorCode::UnknownName outside the enumerations
    (void)IvLength(mode);
    (void)api::RowOf(padding);
    if (direction != Direction::Encrypt && direction != Direction::Decrypt)
        throw Error(ErrorCode::UnknownName, "no direction of value " + std::to_string(static_cast<int>(direction)));
    auto s = std::make_unique<State>();
    s->spec = {algorithm, mode};
    s->iv_length = IvLength(mode);
    s->direction = direction;
    s->padding = padding;
    s->per_message = true;
    return CipherBatch(std::move(s));
}

CipherBatch::CipherBatch(CipherBatch&& other) noexcept = default;
CipherBatch& CipherBatch::operator=(CipherBatch&& other) noexcept = default;
CipherBatch::~CipherBatch() = default;

CipherBatch::State& CipherBatch::Live() const {
    if (!state_) throw Error(ErrorCode::MovedFrom, "this Des::CipherBatch was moved from");
    return *state_;
}

std::size_t CipherBatch::FinishSize(std::size_t length) const { return Live().FinishSize(length); }

void CipherBatch::Run(std::span<BatchMessage> messages) {
    const api::RunWipedOnExit wipe;
    State& s = Live();
    for (std::size_t i = 0; i < messages.size(); ++i) s.Check(messages[i], i);
    if (s.Serial()) s.RunSerial(messages);
    else s.RunEach(messages);
}

std::vector<std::vector<std::uint8_t>> CipherBatch::Run(std::span<const ByteView> messages, std::span<const ByteView> ivs,
                                                        std::span<const ByteView> keys) {
    State& s = Live();
    if (ivs.size() != messages.size() && !(ivs.empty() && IvLength(s.spec.mode) == 0))
        throw Error(ErrorCode::MissingIv, std::to_string(messages.size()) + " messages, " + std::to_string(ivs.size()) + " IVs");
    if (s.per_message ? keys.size() != messages.size() : !keys.empty())
        throw Error(ErrorCode::KeyLength, std::to_string(messages.size()) + " messages, " + std::to_string(keys.size()) +
                                              (s.per_message ? " keys" : " keys for a batch with a key of its own"));
    std::vector<std::vector<std::uint8_t>> out(messages.size());
    std::vector<BatchMessage> batch(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        out[i].resize(s.FinishSize(messages[i].size()));
        batch[i] = {messages[i], ivs.empty() ? ByteView{} : ivs[i], out[i], keys.empty() ? ByteView{} : keys[i]};
    }
    Run(batch);
    for (std::size_t i = 0; i < messages.size(); ++i) out[i].resize(batch[i].written);
    return out;
}

// --- MacBatch -------------------------------------------------------------------------------------

struct MacBatch::State {
    bool retail = false;
    bool per_message = false;
    Algorithm algorithm{};
    Padding padding{};
    core::Block iv{};
    core::Schedule keys;  // the chain's key: the cipher's, or the retail MAC's K
    core::Schedule last;  // the retail MAC's last block: K K' as two-key TDEA (E K, D K', E K)

    ~State() { SecureWipe(iv); }
    const char* Label() const { return retail ? "retail MAC" : "CBC-MAC"; }
};

MacBatch::MacBatch(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
MacBatch::MacBatch(MacBatch&& other) noexcept = default;
MacBatch& MacBatch::operator=(MacBatch&& other) noexcept = default;
MacBatch::~MacBatch() = default;

MacBatch::State& MacBatch::Live() const {
    if (!state_) throw Error(ErrorCode::MovedFrom, "this Des::MacBatch was moved from");
    return *state_;
}

MacBatch MacBatch::CbcMacKeyPerMessage(Algorithm algorithm, Padding padding, ByteView iv) {
    (void)KeyLength(algorithm);
    // The checks of Mac: padding, IV.
    (void)Mac::CbcMac(algorithm, padding, std::string(KeyLength(algorithm), '\0'), iv);
    auto s = std::make_unique<State>();
    s->algorithm = algorithm;
    s->padding = padding;
    s->per_message = true;
    if (!iv.empty()) std::memcpy(s->iv.data(), iv.data(), kIvSize);
    return MacBatch(std::move(s));
}

MacBatch MacBatch::RetailKeyPerMessage(Padding padding, ByteView iv) {
    (void)Mac::Retail(padding, std::string(16, '\0'), iv);
    auto s = std::make_unique<State>();
    s->retail = true;
    s->algorithm = Algorithm::Des;
    s->padding = padding;
    s->per_message = true;
    if (!iv.empty()) std::memcpy(s->iv.data(), iv.data(), kIvSize);
    return MacBatch(std::move(s));
}

MacBatch MacBatch::CbcMac(Algorithm algorithm, Padding padding, ByteView key, ByteView iv) {
    const api::KeyWipedOnExit wipe;
    (void)Mac::CbcMac(algorithm, padding, key, iv);  // every check of Mac, key first
    MacBatch b = CbcMacKeyPerMessage(algorithm, padding, iv);
    (void)b.state_->keys.Load(api::CoreCipher(algorithm), api::Span(key));
    b.state_->per_message = false;
    return b;
}

MacBatch MacBatch::Retail(Padding padding, ByteView key, ByteView iv) {
    const api::KeyWipedOnExit wipe;
    (void)Mac::Retail(padding, key, iv);
    MacBatch b = RetailKeyPerMessage(padding, iv);
    (void)b.state_->keys.Load(core::Cipher::Des, std::span(key.data(), 8));
    (void)b.state_->last.Load(core::Cipher::Tdea2, api::Span(key));
    b.state_->per_message = false;
    return b;
}

std::vector<std::vector<std::uint8_t>> MacBatch::Compute(std::span<const ByteView> messages, std::span<const ByteView> keys,
                                                         std::size_t bits) {
    if (bits < 1 || bits > 64)
        throw Error(ErrorCode::Unsupported, "a MAC is cut to 1 to 64 bits, not " + std::to_string(bits));
    const std::size_t bytes = (bits + 7) / 8;
    std::vector<std::uint8_t> flat(messages.size() * bytes);
    Compute(messages, keys, flat, bits);
    std::vector<std::vector<std::uint8_t>> out(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        out[i].assign(flat.begin() + static_cast<std::ptrdiff_t>(i * bytes), flat.begin() + static_cast<std::ptrdiff_t>((i + 1) * bytes));
    return out;
}

void MacBatch::Compute(std::span<const ByteView> messages, std::span<const ByteView> keys, MutableByteView tags,
                       std::size_t bits) {
    const api::RunWipedOnExit wipe;
    State& s = Live();
    if (bits < 1 || bits > 64)
        throw Error(ErrorCode::Unsupported, "a MAC is cut to 1 to 64 bits, not " + std::to_string(bits));
    const std::size_t bytes = (bits + 7) / 8;
    if (tags.size() < messages.size() * bytes)
        throw Error(ErrorCode::OutputTooSmall, "the MACs of " + std::to_string(messages.size()) + " messages take " +
                                                   std::to_string(messages.size() * bytes) + " bytes; the output holds " +
                                                   std::to_string(tags.size()));
    if (s.per_message ? keys.size() != messages.size() : !keys.empty())
        throw Error(ErrorCode::KeyLength, std::to_string(messages.size()) + " messages, " + std::to_string(keys.size()) +
                                              (s.per_message ? " keys" : " keys for a batch with a key of its own"));
    const std::size_t key_length = s.retail ? 16 : KeyLength(s.algorithm);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (s.per_message) CheckMessageKey(true, key_length, s.retail ? std::string_view("the retail MAC") : Name(s.algorithm), keys[i], i);
        const std::size_t size = messages[i].size();
        if (s.padding == Padding::None && (size % kBlockSize != 0 || size == 0))
            throw Error(ErrorCode::NotWholeBlocks, MessageLabel(i) + s.Label() +
                                                       " without padding needs a positive number of whole 8-byte blocks");
    }
    Lanes staged(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        core::BatchLane& lane = staged.lanes[i];
        const ByteView m = messages[i];
        lane.chain = s.iv;
        lane.in = m.data();
        lane.length = m.size() / kBlockSize * kBlockSize;
        const std::size_t used = m.size() - lane.length;
        if (used != 0) std::memcpy(staged.last[i].data(), m.data() + lane.length, used);
        // Method 1 pads an empty message to one zero block.
        const bool padded =
            (s.padding == Padding::Zero && m.empty()) || PadFinalBlock(s.padding, staged.last[i], used) == kBlockSize;
        lane.tail_in = staged.last[i].data();
        lane.tail = padded ? kBlockSize : 0;
        if (s.per_message) lane.key = keys[i].data();
        if (s.retail && !padded) {
            // The message's own last block is the one the output transformation takes.
            lane.length -= kBlockSize;
            std::memcpy(staged.last[i].data(), m.data() + lane.length, kBlockSize);
            lane.tail = kBlockSize;
        }
    }
    if (!s.retail) {
        core::RunBatch(core::BatchMode::CbcMac, s.per_message ? nullptr : &s.keys, api::CoreCipher(s.algorithm), staged.lanes);
    } else {
        // The blocks before the last under K (each lane's first 8 key bytes), then the last block
        // under two-key TDEA: E(K) D(K') E(K) of the chain XOR the block is the last CBC step under
        // K followed by the output transformation.
        for (core::BatchLane& lane : staged.lanes) lane.tail = 0;
        core::RunBatch(core::BatchMode::CbcMac, s.per_message ? nullptr : &s.keys, core::Cipher::Des, staged.lanes);
        for (core::BatchLane& lane : staged.lanes) {
            lane.length = 0;
            lane.tail = kBlockSize;
        }
        core::RunBatch(core::BatchMode::CbcMac, s.per_message ? nullptr : &s.last, core::Cipher::Tdea2, staged.lanes);
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        std::uint8_t* tag = tags.data() + i * bytes;
        std::memcpy(tag, staged.lanes[i].chain.data(), bytes);
        tag[bytes - 1] = static_cast<std::uint8_t>(tag[bytes - 1] & (0xFFu << (8 * bytes - bits)));
    }
}

}  // namespace Des
