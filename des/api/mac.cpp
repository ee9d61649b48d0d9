// SPDX-License-Identifier: MIT
// CBC-MAC (ISO/IEC 9797-1 MAC algorithm 1) and the retail MAC (algorithm 3, ANSI X9.19): the
// message's blocks through the core's CBC, a block at a time as they complete, and the retail
// MAC's output transformation on the last chaining value. Also the key check value.
#include <cstring>

#include "des/api/core_link.h"
#include "des/core/constant_time.h"
#include "des/core/padding.h"
#include "des/core/wipe.h"

namespace Des {

using detail::SecureWipe;

struct Mac::State {
    core::Schedule keys;        // the chain's: the cipher's key, or K for the retail MAC
    core::Schedule second_key;  // the retail MAC's K'
    bool retail = false;
    Padding padding{};
    std::size_t width = 64;  // in bits: what Finish() and Verify(expected) use
    core::Block iv{};
    core::Block chain{};
    std::array<std::uint8_t, kBlockSize> pending{};
    std::size_t pending_size = 0;
    bool any = false;  // a byte of the message seen
    bool finished = false;

    ~State() {
        SecureWipe(iv);
        SecureWipe(chain);
        SecureWipe(pending);
    }

    VARO_DES_LOCAL void Tag(std::size_t bits, std::array<std::uint8_t, kBlockSize>& tag);

    const char* Label() const { return retail ? "retail MAC" : "CBC-MAC"; }

    // Whole blocks through the chain; the ciphertext itself is not kept.
    void Chain(const std::uint8_t* blocks, std::size_t size) {
        alignas(64) std::uint8_t scratch[4096];
        while (size > 0) {
            const std::size_t n = std::min(size, sizeof scratch);
            core::Run(keys, core::Mode::Cbc, core::Direction::Encrypt, {blocks, n}, {scratch, n}, chain);
            blocks += n;
            size -= n;
        }
        SecureWipe(scratch, sizeof scratch);
    }
};

namespace {

void CheckMacPadding(Padding padding) {
    if (padding != Padding::Zero && padding != Padding::Iso7816 && padding != Padding::Pkcs7 &&
        padding != Padding::None)
        throw Error(ErrorCode::Unsupported, "a MAC pads with zero (ISO/IEC 9797-1 method 1), iso7816 (method 2), "
                                            "pkcs7 or none; not " + std::string(Name(padding)));
}

void LoadIv(core::Block& iv, ByteView given) {
    if (!given.empty() && given.size() != kIvSize)
        throw Error(ErrorCode::IvLength, "a MAC takes an 8-byte IV (or none, for zeros), not " +
                                             std::to_string(given.size()) + " bytes");
    iv = {};
    if (!given.empty()) std::memcpy(iv.data(), given.data(), kIvSize);
}

std::size_t MacBytes(std::size_t bits) {
    if (bits < 1 || bits > 64)
        throw Error(ErrorCode::Unsupported, "a MAC is cut to 1 to 64 bits, not " + std::to_string(bits));
    return (bits + 7) / 8;
}

}  // namespace

Mac::Mac(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
Mac::Mac(Mac&& other) noexcept = default;
Mac& Mac::operator=(Mac&& other) noexcept = default;
Mac::~Mac() = default;

Mac Mac::CbcMac(Algorithm algorithm, Padding padding, ByteView key, ByteView iv, std::size_t bits) {
    const api::KeyWipedOnExit wipe;
    CheckMacPadding(padding);
    (void)MacBytes(bits);
    auto s = std::make_unique<State>();
    s->padding = padding;
    s->width = bits;
    api::LoadKey(s->keys, algorithm, key, "CBC-MAC under ");
    LoadIv(s->iv, iv);
    s->chain = s->iv;
    return Mac(std::move(s));
}

Mac Mac::Retail(Padding padding, ByteView key, ByteView iv, std::size_t bits) {
    const api::KeyWipedOnExit wipe;
    CheckMacPadding(padding);
    (void)MacBytes(bits);
    auto s = std::make_unique<State>();
    s->padding = padding;
    s->width = bits;
    s->retail = true;
    if (key.size() != 16)
        throw Error(ErrorCode::KeyLength,
                    "the retail MAC takes a 16-byte key (K, then K'), not " + std::to_string(key.size()) + " bytes");
    (void)s->keys.Load(core::Cipher::Des, std::span(key.data(), 8));
    (void)s->second_key.Load(core::Cipher::Des, std::span(key.data() + 8, 8));
    LoadIv(s->iv, iv);
    s->chain = s->iv;
    return Mac(std::move(s));
}

Mac::State& Mac::Live() const {
    if (!state_) throw Error(ErrorCode::MovedFrom, "this Des::Mac was moved from");
    return *state_;
}

void Mac::Update(ByteView piece) {
    const api::RunWipedOnExit wipe;
    State& s = Live();
    if (s.finished)
        throw Error(ErrorCode::Finished, std::string("Update after Finish: the ") + s.Label() +
                                             " is given (Restart begins the next message)");
    const std::uint8_t* in = piece.data();
    std::size_t size = piece.size();
    if (size == 0) return;
    s.any = true;
    if (s.pending_size > 0) {
        const std::size_t take = std::min(size, kBlockSize - s.pending_size);
        std::memcpy(s.pending.data() + s.pending_size, in, take);
        s.pending_size += take;
        in += take;
        size -= take;
        if (s.pending_size < kBlockSize) return;
        s.Chain(s.pending.data(), kBlockSize);
        s.pending_size = 0;
    }
    const std::size_t whole = size / kBlockSize * kBlockSize;
    s.Chain(in, whole);
    if (size > whole) std::memcpy(s.pending.data(), in + whole, size - whole);
    s.pending_size = size - whole;
}

std::size_t Mac::Bits() const { return Live().width; }

// The MAC cut to `bits` into `tag` (its unused low bits zero); finishes the object.
void Mac::State::Tag(std::size_t bits, std::array<std::uint8_t, kBlockSize>& tag) {
    const std::size_t bytes = MacBytes(bits);
    if (finished)
        throw Error(ErrorCode::Finished, std::string("Finish after Finish: the ") + Label() +
                                             " is given (Restart begins the next message)");
    if (padding == Padding::None && (pending_size != 0 || !any))
        throw Error(ErrorCode::NotWholeBlocks, std::string(Label()) + " without padding needs a positive number of "
                                                                      "whole 8-byte blocks");
    // Method 1 pads an empty message to one zero block (ISO/IEC 9797-1: at least one block).
    if (padding == Padding::Zero && !any) {
        pending = {};
        Chain(pending.data(), kBlockSize);
    } else if (api::RowOf(padding).pad(pending.data(), pending_size) == kBlockSize) {
        Chain(pending.data(), kBlockSize);
    }
    tag = chain;
    if (retail) {  // output transformation 3: decipher with K', encipher with K
        core::DecryptBlock(second_key, tag.data(), tag.data());
        core::EncryptBlock(keys, tag.data(), tag.data());
    }
    for (std::size_t i = bytes; i < kBlockSize; ++i) tag[i] = 0;
    tag[bytes - 1] = static_cast<std::uint8_t>(tag[bytes - 1] & (0xFFu << (8 * bytes - bits)));
    finished = true;
    SecureWipe(chain);
    SecureWipe(pending);
    pending_size = 0;
}

std::vector<std::uint8_t> Mac::Finish() { return Finish(Live().width); }

std::vector<std::uint8_t> Mac::Finish(std::size_t bits) {
    const api::RunWipedOnExit wipe;
    std::array<std::uint8_t, kBlockSize> tag;
    Live().Tag(bits, tag);
    std::vector<std::uint8_t> out(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(MacBytes(bits)));
    SecureWipe(tag);
    return out;
}

bool Mac::Verify(ByteView expected) { return Verify(expected, Live().width); }

// The width is the verifier's: a tag of another length is false, never compared on its own
// length. All of its bytes are compared, so bits past the width must be zero as Finish writes them.
bool Mac::Verify(ByteView expected, std::size_t bits) {
    const api::RunWipedOnExit wipe;
    std::array<std::uint8_t, kBlockSize> tag;
    Live().Tag(bits, tag);
    const bool good = expected.size() == MacBytes(bits) && api::EqualBytes(tag.data(), expected.data(), expected.size());
    SecureWipe(tag);
    return good;
}

void Mac::Restart() {
    State& s = Live();
    s.chain = s.iv;
    SecureWipe(s.pending);
    s.pending_size = 0;
    s.any = false;
    s.finished = false;
}

std::array<std::uint8_t, 3> KeyCheckValue(Algorithm algorithm, ByteView key) {
    const api::KeyWipedOnExit wipe;
    core::Schedule keys;
    api::LoadKey(keys, algorithm, key, "a key check value under ");
    std::array<std::uint8_t, kBlockSize> block{};
    core::EncryptBlock(keys, block.data(), block.data());
    const std::array<std::uint8_t, 3> kcv = {block[0], block[1], block[2]};
    SecureWipe(block);  // the rest of E(K, 0) is not for showing
    return kcv;
}

}  // namespace Des
