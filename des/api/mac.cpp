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

Mac Mac::CbcMac(Algorithm algorithm, Padding padding, ByteView key, ByteView iv) {
    auto s = std::make_unique<State>();
    CheckMacPadding(padding);
    s->padding = padding;
    api::LoadKey(s->keys, algorithm, key, "CBC-MAC under ");
    LoadIv(s->iv, iv);
    s->chain = s->iv;
    return Mac(std::move(s));
}

Mac Mac::Retail(Padding padding, ByteView key, ByteView iv) {
    auto s = std::make_unique<State>();
    CheckMacPadding(padding);
    s->padding = padding;
    s->retail = true;
    if (key.size() != 16)
        throw Error(ErrorCode::KeyLength,
                    "the retail MAC takes a 16-byte key (K, then K'), not " + std::to_string(key.size()) + " bytes");
    (void)s->keys.Load(std::span(key.data(), 8));
    (void)s->second_key.Load(std::span(key.data() + 8, 8));
    LoadIv(s->iv, iv);
    s->chain = s->iv;
    return Mac(std::move(s));
}

Mac::State& Mac::Live() const {
    if (!state_) throw Error(ErrorCode::MovedFrom, "this Des::Mac was moved from");
    return *state_;
}

void Mac::Update(ByteView piece) {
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

std::vector<std::uint8_t> Mac::Finish(std::size_t bits) {
    State& s = Live();
    const std::size_t bytes = MacBytes(bits);
    if (s.finished)
        throw Error(ErrorCode::Finished, std::string("Finish after Finish: the ") + s.Label() +
                                             " is given (Restart begins the next message)");
    if (s.padding == Padding::None && (s.pending_size != 0 || !s.any))
        throw Error(ErrorCode::NotWholeBlocks, std::string(s.Label()) + " without padding needs a positive number of "
                                                                        "whole 8-byte blocks");
    // Method 1 pads an empty message to one zero block (ISO/IEC 9797-1: at least one block).
    if (s.padding == Padding::Zero && !s.any) {
        s.pending = {};
        s.Chain(s.pending.data(), kBlockSize);
    } else if (api::RowOf(s.padding).pad(s.pending.data(), s.pending_size) == kBlockSize) {
        s.Chain(s.pending.data(), kBlockSize);
    }
    core::Block mac = s.chain;
    if (s.retail) {  // output transformation 3: decipher with K', encipher with K
        core::DecryptBlock(s.second_key, mac.data(), mac.data());
        core::EncryptBlock(s.keys, mac.data(), mac.data());
    }
    std::vector<std::uint8_t> out(mac.begin(), mac.begin() + static_cast<std::ptrdiff_t>(bytes));
    out.back() = static_cast<std::uint8_t>(out.back() & (0xFFu << (8 * bytes - bits)));
    SecureWipe(mac);
    s.finished = true;
    SecureWipe(s.chain);
    SecureWipe(s.pending);
    s.pending_size = 0;
    return out;
}

bool Mac::Verify(ByteView expected) {
    if (expected.size() < 1 || expected.size() > 8)
        throw Error(ErrorCode::Unsupported, "a MAC to verify is 1 to 8 bytes, not " + std::to_string(expected.size()));
    return Verify(expected, 8 * expected.size());
}

bool Mac::Verify(ByteView expected, std::size_t bits) {
    const std::size_t bytes = MacBytes(bits);
    if (expected.size() != bytes)
        throw Error(ErrorCode::Unsupported, "a " + std::to_string(bits) + "-bit MAC is " + std::to_string(bytes) +
                                                " bytes, not " + std::to_string(expected.size()));
    const std::vector<std::uint8_t> mac = Finish(bits);
    std::array<std::uint8_t, kBlockSize> want{};
    std::memcpy(want.data(), expected.data(), bytes);
    want[bytes - 1] = static_cast<std::uint8_t>(want[bytes - 1] & (0xFFu << (8 * bytes - bits)));
    return api::EqualBytes(mac.data(), want.data(), bytes);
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
    core::Schedule keys;
    api::LoadKey(keys, algorithm, key, "a key check value under ");
    std::array<std::uint8_t, kBlockSize> block{};
    core::EncryptBlock(keys, block.data(), block.data());
    return {block[0], block[1], block[2]};
}

}  // namespace Des
