// SPDX-License-Identifier: MIT
// The cipher object: a message in pieces over the core's mode runs.
//
// Two ways through. A stream mode (CFB-64, CFB-8, OFB) without padding passes every byte on at
// once: CFB-8 is the core's run as it is, and CFB-64 and OFB run the core on whole blocks and
// keep the keystream of a block begun by a piece that ends inside it. Every other case works in
// whole blocks: the bytes of a block not yet complete wait in `pending` (and on decryption with
// a padding, the last complete block waits too, as it may be the final one).
//
// With the IV in front, the message's body is all of that; its IV goes before it. Encryption
// writes the IV after the body of the first call, once the body has read all of the input that
// the output may overlap; decryption takes the IV out of the input before the body reads it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "des/api/core_link.h"
#include "des/core/padding.h"
#include "des/core/wipe.h"

namespace Des {

using detail::SecureWipe;

namespace {

// memcpy and memmove for counts that may be 0 from pointers that may then be null.
void Copy(void* to, const void* from, std::size_t size) noexcept {
    if (size != 0) std::memcpy(to, from, size);
}
void Move(void* to, const void* from, std::size_t size) noexcept {
    if (size != 0) std::memmove(to, from, size);
}

}  // namespace

struct Cipher::State {
    core::Schedule keys;
    CipherSpec spec{};
    Direction direction{};
    Padding padding{};
    bool stream = false;     // bytes pass straight through
    bool hold_back = false;  // decryption with a padding: the last block waits for Finish
    bool finished = false;
    bool started = false;  // the message has had bytes (Zero pads an empty one to one block)
    core::Block chain{};
    // The IV in front of each message (WithIvPrefix): encrypting, the IV drawn for the message;
    // decrypting, the first bytes of the message, its IV once all 8 are in. `prefix_left` counts
    // the bytes of it still to write, or to read. Not secret; Restart sets it.
    bool iv_prefix = false;
    std::array<std::uint8_t, kIvSize> prefix{};
    std::size_t prefix_left = 0;
    std::array<std::uint8_t, kBlockSize> pending{};
    std::size_t pending_size = 0;
    // CFB-64 and OFB streams inside a block: the keystream block and how many of its bytes are
    // left. CFB overwrites each used byte with the ciphertext byte, so that the completed block
    // is the next register.
    std::array<std::uint8_t, kBlockSize> keystream{};
    std::size_t keystream_left = 0;

    ~State() { WipeMessage(); }

    void WipeMessage() noexcept {
        SecureWipe(chain);
        SecureWipe(pending);
        SecureWipe(keystream);
        pending_size = keystream_left = 0;
        started = false;
    }

    std::string Label() const { return Name(spec); }

    // Finish's work on the body, its checks done (Cipher::Finish).
    VARO_DES_LOCAL std::size_t FinishBody(const std::uint8_t* in, std::size_t size, std::uint8_t* out);

    // The core's run over whole blocks (any bytes for CFB-8); `in` and `out` may overlap.
    void Run(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        if (size == 0) return;
        if (in != out && std::less<>{}(out, in + size) && std::less<>{}(in, out + size)) {
            Move(out, in, size);
            in = out;
        }
        if (spec.mode == Mode::Ofb8) return Ofb8(in, out, size);
        core::Run(keys, api::CoreMode(spec.mode), api::CoreDirection(direction), {in, size}, {out, size}, chain);
    }

    // 8-bit OFB, both ways: each byte XORed with the first byte of the register's encryption,
    // which is then shifted into the register (output feedback, not the ciphertext's). `in` may
    // be `out`.
    void Ofb8(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        core::Block o{};
        for (std::size_t i = 0; i < size; ++i) {
            core::EncryptBlock(keys, chain.data(), o.data());
            std::memmove(chain.data(), chain.data() + 1, kBlockSize - 1);
            chain[kBlockSize - 1] = o[0];
            out[i] = static_cast<std::uint8_t>(in[i] ^ o[0]);
        }
        SecureWipe(o);
    }

    // The bytes given so far and `size` more; ErrorCode::TooLong past SIZE_MAX.
    std::size_t Total(std::size_t size) const {
        if (size > std::numeric_limits<std::size_t>::max() - pending_size)
            throw Error(ErrorCode::TooLong, std::to_string(size) + " bytes after the " + std::to_string(pending_size) +
                                                " kept are more than a size can count");
        return pending_size + size;
    }

    // The IV bytes still to write before the output, and still to read from the input.
    std::size_t IvAhead() const noexcept { return iv_prefix && direction == Direction::Encrypt ? prefix_left : 0; }
    std::size_t IvToRead() const noexcept { return iv_prefix && direction == Direction::Decrypt ? prefix_left : 0; }

    // A size of the body's output and the IV still to write before it; ErrorCode::TooLong past SIZE_MAX.
    std::size_t WithIvAhead(std::size_t size) const {
        const std::size_t ahead = IvAhead();
        if (size > std::numeric_limits<std::size_t>::max() - ahead)
            throw Error(ErrorCode::TooLong, std::to_string(size) + " bytes after the IV are more than a size can count");
        return size + ahead;
    }

    // Bytes out for `size` more bytes in, the IV's included.
    std::size_t UpdateSize(std::size_t size) const {
        return WithIvAhead(BodyUpdateSize(size - std::min(size, IvToRead())));
    }
    std::size_t FinishSize(std::size_t size) const {
        return WithIvAhead(BodyFinishSize(size - std::min(size, IvToRead())));
    }

    // Decryption: takes the IV bytes still missing from the front of the input; returns how many.
    std::size_t TakeIv(const std::uint8_t* in, std::size_t size) noexcept {
        const std::size_t n = std::min(size, IvToRead());
        if (n == 0) return 0;
        Copy(prefix.data() + kIvSize - prefix_left, in, n);
        prefix_left -= n;
        if (prefix_left == 0) Copy(chain.data(), prefix.data(), kIvSize);
        return n;
    }

    // Encryption: writes the IV, when it is still to be written, at `out`.
    void WriteIv(std::uint8_t* out) noexcept {
        const std::size_t ahead = IvAhead();
        if (ahead == 0) return;
        Copy(out, prefix.data() + kIvSize - ahead, ahead);
        prefix_left = 0;
    }

    // Bytes of the body out for `size` more bytes of it in.
    std::size_t BodyUpdateSize(std::size_t size) const {
        if (stream) return size;
        const std::size_t total = Total(size);
        if (hold_back) return total == 0 ? 0 : (total - 1) / kBlockSize * kBlockSize;
        return total / kBlockSize * kBlockSize;
    }

    std::size_t BodyFinishSize(std::size_t size) const {
        if (stream) return size;
        const std::size_t total = Total(size);
        if (direction == Direction::Decrypt) return total;
        // Zero pads only an empty message to a block: not one whose blocks Update has written.
        if (padding == Padding::Zero && total == 0 && started) return 0;
        return PaddedLength(padding, total);
    }

    // Writes the first `produce` bytes (whole blocks) of pending followed by `in`, and keeps the
    // rest (at most a block) in pending.
    void Absorb(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t produce) {
        const std::size_t before = pending_size;
        if (produce == 0) {
            Copy(pending.data() + before, in, size);
            pending_size += size;
            return;
        }
        const std::size_t take = produce - before;       // input bytes that go out now
        const std::size_t rest = before + size - produce;  // input bytes kept
        std::array<std::uint8_t, kBlockSize> tail;
        Copy(tail.data(), in + take, rest);  // before `out` can overwrite them
        if (before == 0) {
            Run(in, out, produce);
        } else if (std::less<>{}(out, in + size) && std::less<>{}(in, out + produce)) {
            // Overlapping (in place): the output runs `before` bytes ahead of the input.
            Move(out + before, in, take);
            Copy(out, pending.data(), before);
            Run(out, out, produce);
        } else {
            std::array<std::uint8_t, kBlockSize> first = pending;
            Copy(first.data() + before, in, kBlockSize - before);
            Run(first.data(), out, kBlockSize);
            SecureWipe(first);
            Run(in + kBlockSize - before, out + kBlockSize, produce - kBlockSize);
        }
        Copy(pending.data(), tail.data(), rest);
        pending_size = rest;
        SecureWipe(tail);
    }

    // A stream mode without padding: every byte at once.
    void Stream(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        if (in != out && std::less<>{}(out, in + size) && std::less<>{}(in, out + size)) {
            Move(out, in, size);
            in = out;
        }
        if (spec.mode == Mode::Cfb8 || spec.mode == Mode::Ofb8) return Run(in, out, size);
        std::size_t i = 0;
        const auto byte = [&] {
            const std::size_t at = kBlockSize - keystream_left;
            const std::uint8_t x = in[i];
            const auto y = static_cast<std::uint8_t>(x ^ keystream[at]);
            out[i++] = y;
            if (spec.mode == Mode::Cfb64) keystream[at] = direction == Direction::Encrypt ? y : x;
            if (--keystream_left == 0) chain = keystream;
        };
        while (keystream_left > 0 && i < size) byte();
        const std::size_t whole = (size - i) / kBlockSize * kBlockSize;
        Run(in + i, out + i, whole);
        i += whole;
        if (i == size) return;
        core::EncryptBlock(keys, chain.data(), keystream.data());
        keystream_left = kBlockSize;
        while (i < size) byte();
    }
};

Cipher::Cipher(Algorithm algorithm, Mode mode, Direction direction, Padding padding, ByteView key, ByteView iv)
    : state_(std::make_unique<State>()) {
    const api::KeyWipedOnExit wipe;
    State& s = *state_;
    s.spec = {algorithm, mode};
    (void)IvLength(mode);      // ErrorCode::UnknownName for a mode outside the enumeration
    (void)api::RowOf(padding);  // and for a padding
    if (direction != Direction::Encrypt && direction != Direction::Decrypt)
        throw Error(ErrorCode::UnknownName, "no direction of value " + std::to_string(static_cast<int>(direction)));
    s.direction = direction;
    s.padding = padding;
    s.stream = padding == Padding::None && mode != Mode::Ecb && mode != Mode::Cbc;
    s.hold_back = direction == Direction::Decrypt && padding != Padding::None;
    api::LoadKey(s.keys, algorithm, key);
    Restart(iv);
}

Cipher::Cipher(Cipher&& other) noexcept = default;
Cipher& Cipher::operator=(Cipher&& other) noexcept = default;
Cipher::~Cipher() = default;

Cipher::State& Cipher::Live() const {
    if (!state_) throw Error(ErrorCode::MovedFrom, "this Des::Cipher was moved from");
    return *state_;
}

CipherSpec Cipher::Spec() const { return Live().spec; }
Direction Cipher::GetDirection() const { return Live().direction; }
Padding Cipher::GetPadding() const { return Live().padding; }

std::size_t Cipher::UpdateSize(std::size_t length) const { return Live().UpdateSize(length); }
std::size_t Cipher::FinishSize(std::size_t length) const { return Live().FinishSize(length); }

namespace {

// The label is made only for the message: it costs an allocation, and Update is called per chunk.
void CheckOpen(bool finished, CipherSpec spec, const char* call) {
    if (finished)
        throw Error(ErrorCode::Finished, std::string(call) + " after Finish: the " + Name(spec) +
                                             " message is over (Restart begins the next)");
}

void CheckRoom(std::size_t have, std::size_t need, const char* call) {
    if (have < need)
        throw Error(ErrorCode::OutputTooSmall, std::string(call) + " writes " + std::to_string(need) +
                                                   " bytes here; the output holds " + std::to_string(have));
}

}  // namespace

std::size_t Cipher::Update(ByteView in, MutableByteView out) {
    const api::RunWipedOnExit wipe;
    State& s = Live();
    CheckOpen(s.finished, s.spec, "Update");
    const std::size_t produce = s.UpdateSize(in.size());
    CheckRoom(out.size(), produce, "Update");
    const std::size_t ahead = s.IvAhead();
    const std::size_t skip = s.TakeIv(in.data(), in.size());
    const std::uint8_t* body = in.data() + skip;
    const std::size_t size = in.size() - skip;
    std::uint8_t* to = out.data() + ahead;
    s.started = s.started || size != 0;
    if (s.stream)
        s.Stream(body, to, size);
    else
        s.Absorb(body, size, to, produce - ahead);
    s.WriteIv(out.data());
    return produce;
}

std::size_t Cipher::Finish(ByteView in, MutableByteView out) {
    const api::RunWipedOnExit wipe;
    State& s = Live();
    CheckOpen(s.finished, s.spec, "Finish");
    CheckRoom(out.size(), s.FinishSize(in.size()), "Finish");
    const std::size_t to_read = s.IvToRead();
    if (to_read > in.size())
        throw Error(ErrorCode::MissingIv, "a " + s.Label() + " message with its IV in front begins with the 8-byte IV; this one "
                                          "ends after " + std::to_string(kIvSize - to_read + in.size()) + " bytes");
    const std::size_t ahead = s.IvAhead();
    const std::size_t skip = s.TakeIv(in.data(), in.size());
    std::size_t written = 0;
    try {
        written = s.FinishBody(in.data() + skip, in.size() - skip, out.data() + ahead);
    } catch (const Error& error) {
        // Refused before anything was written (all but BadPadding): the IV is given back too.
        if (error.code() != ErrorCode::BadPadding) s.prefix_left += skip;
        throw;
    }
    s.WriteIv(out.data());
    return ahead + written;
}

std::size_t Cipher::State::FinishBody(const std::uint8_t* in_data, std::size_t in_size, std::uint8_t* out_data) {
    State& s = *this;
    const ByteView in(in_data, in_size);
    const MutableByteView out(out_data, s.BodyFinishSize(in_size));
    const std::size_t total = s.pending_size + in.size();
    if (s.stream) {
        s.Stream(in.data(), out.data(), in.size());
        s.finished = true;
        s.WipeMessage();
        return in.size();
    }
    const bool whole = total % kBlockSize == 0;
    if (s.direction == Direction::Decrypt && !whole)
        throw Error(ErrorCode::NotWholeBlocks, "a " + s.Label() + " ciphertext is whole 8-byte blocks; this one leaves " +
                                                   std::to_string(total % kBlockSize) + " bytes over");
    if (s.padding == Padding::None && !whole)
        throw Error(ErrorCode::NotWholeBlocks, s.Label() + " without padding needs whole 8-byte blocks; the message leaves " +
                                                   std::to_string(total % kBlockSize) + " bytes over");
    const api::PaddingRow& row = api::RowOf(s.padding);
    std::size_t written = 0;
    if (s.direction == Direction::Encrypt) {
        // The final block first: the padding may fail (no random bytes) before anything is written.
        const std::size_t used = total % kBlockSize;
        std::array<std::uint8_t, kBlockSize> last{};
        const std::size_t from_pending = used > in.size() ? used - in.size() : 0;
        Copy(last.data(), s.pending.data() + s.pending_size - from_pending, from_pending);
        Copy(last.data() + from_pending, in.data() + in.size() - (used - from_pending), used - from_pending);
        // An empty message under Zero is one zero block (ISO/IEC 9797-1 padding method 1 pads
        // to a positive number of blocks), as its MAC is.
        const bool empty = total == 0 && !s.started;
        const std::size_t final_bytes = s.padding == Padding::Zero && empty ? kBlockSize : row.pad(last.data(), used);
        written = total - used;
        s.Absorb(in.data(), in.size(), out.data(), written);
        if (final_bytes != 0) {
            s.Run(last.data(), out.data() + written, kBlockSize);
            written += kBlockSize;
        }
        SecureWipe(last);
    } else if (!s.hold_back || total == 0) {
        if (total == 0 && s.padding != Padding::None && s.padding != Padding::Zero)
            throw Error(ErrorCode::NotWholeBlocks, "a " + s.Label() + " ciphertext with " + std::string(row.name) +
                                                       " padding holds one block at least; this one is empty");
        s.Absorb(in.data(), in.size(), out.data(), total);
        written = total;
    } else {
        s.Absorb(in.data(), in.size(), out.data(), total - kBlockSize);
        std::array<std::uint8_t, kBlockSize> last;
        s.Run(s.pending.data(), last.data(), kBlockSize);
        const api::PaddingCheck check = row.check(last.data());
        if (check.ok == 0) {
            SecureWipe(last);
            s.finished = true;
            s.WipeMessage();
            throw Error(ErrorCode::BadPadding, "the last block's " + std::string(row.name) + " padding does not check (" +
                                                   s.Label() + "): wrong key, IV or mode, or a damaged ciphertext");
        }
        api::CopyFirstBytes(out.data() + total - kBlockSize, last.data(), check.data);
        SecureWipe(last);
        written = total - kBlockSize + static_cast<std::size_t>(check.data);
    }
    s.finished = true;
    s.WipeMessage();
    return written;
}

SecureBytes Cipher::Update(ByteView in) {
    SecureBytes out(UpdateSize(in.size()));
    (void)Update(in, out);
    return out;
}

SecureBytes Cipher::Finish(ByteView in) {
    SecureBytes out(FinishSize(in.size()));
    out.resize(Finish(in, out));
    return out;
}

void Cipher::Restart(ByteView iv) {
    State& s = Live();
    if (s.iv_prefix) {
        const bool encrypt = s.direction == Direction::Encrypt;
        if (!iv.empty())
            throw Error(ErrorCode::IvLength, s.Label() + " with its IV in front takes no IV (" + std::to_string(iv.size()) +
                                                 " bytes given): " +
                                                 (encrypt ? "each message gets a fresh one" : "each message's first 8 bytes are its IV"));
        std::array<std::uint8_t, kIvSize> fresh{};
        if (encrypt) api::RandomBytes(fresh.data(), fresh.size(), "a fresh IV");
        s.WipeMessage();
        s.prefix = fresh;
        s.prefix_left = kIvSize;
        if (encrypt) Copy(s.chain.data(), fresh.data(), kIvSize);
        s.finished = false;
        return;
    }
    const std::size_t wanted = IvLength(s.spec.mode);
    if (wanted == 0 && !iv.empty())
        throw Error(ErrorCode::IvLength, s.Label() + " takes no IV (" + std::to_string(iv.size()) + " bytes given)");
    if (wanted != 0 && iv.empty()) throw Error(ErrorCode::MissingIv, s.Label() + " needs an 8-byte IV; none given");
    if (wanted != 0 && iv.size() != wanted)
        throw Error(ErrorCode::IvLength, s.Label() + " takes an 8-byte IV, not " + std::to_string(iv.size()) + " bytes");
    s.WipeMessage();
    if (wanted != 0) Copy(s.chain.data(), iv.data(), wanted);
    s.finished = false;
}

Cipher Cipher::WithIvPrefix(Algorithm algorithm, Mode mode, Direction direction, Padding padding, ByteView key) {
    if (IvLength(mode) == 0)
        throw Error(ErrorCode::IvLength, Name(CipherSpec{algorithm, mode}) + " takes no IV: it has none to put in front of "
                                                                          "the ciphertext");
    const std::array<std::uint8_t, kIvSize> placeholder{};  // until Restart sets the first message's
    Cipher cipher(algorithm, mode, direction, padding, key, placeholder);
    cipher.state_->iv_prefix = true;
    cipher.Restart();
    return cipher;
}

std::array<std::uint8_t, kIvSize> RandomIv() {
    std::array<std::uint8_t, kIvSize> iv{};
    api::RandomBytes(iv.data(), iv.size(), "a fresh IV");
    return iv;
}

}  // namespace Des
