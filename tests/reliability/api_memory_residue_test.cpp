// SPDX-License-Identifier: MIT
// What the cipher API (des/cipher.h) leaves in the process's memory: once Finish has returned, and
// once the objects are gone, no copy of the key, of a subkey, of the plaintext or of the DES
// outputs that give it away (P xor C of CBC, the keystream of CFB and OFB) may remain in any
// writable mapping outside the objects themselves: not in dead stack, not in freed heap, not in the
// results the vector overloads returned and the caller let go. The search is the component's
// (memory_search.h), run once per engine path (DES_ENGINE) on the shared library.
//
// While an object lives, its State holds the key schedule: it is allocated in the arena (which the
// search skips) by a global operator new that places there what is allocated while a Placement is
// alive; after destruction the arena's own copy is searched too, for the wipe of the State.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "des/cipher.h"
#include "des/des.h"
#include "des/engine_path.h"
#include "tests/reliability/memory_search.h"
#include "tests/tdes_inspector.h"

namespace {

// Where allocations go while a Placement lives: [next, end) of the arena.
std::uint8_t* g_place_next = nullptr;
std::uint8_t* g_place_end = nullptr;
// The arena region ever placed into, for operator delete to leave alone.
std::uint8_t* g_placed_begin = nullptr;
std::uint8_t* g_placed_end = nullptr;

}  // namespace

// Not inlined: the compiler would see free() meet a new-expression's pointer.
[[gnu::noinline]] void* operator new(std::size_t size) {
    const std::size_t rounded = (size + 63) / 64 * 64;
    if (g_place_next != nullptr && rounded <= static_cast<std::size_t>(g_place_end - g_place_next)) {
        void* p = g_place_next;
        g_place_next += rounded;
        return p;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    const auto* b = static_cast<std::uint8_t*>(p);
    if (b >= g_placed_begin && b < g_placed_end) return;  // the arena's: left to be searched
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace MemorySearch;
using Des::Direction;
using Des::Padding;

constexpr std::size_t kPlaceSize = 1 << 18;

// Allocations in the arena while it lives.
class Placement {
public:
    explicit Placement(std::uint8_t* region) {
        g_place_next = g_placed_begin = region;
        g_place_end = g_placed_end = region + kPlaceSize;
    }
    ~Placement() { g_place_next = g_place_end = nullptr; }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;
};

struct Row {
    const char* cipher;
    Padding padding;
};

constexpr std::size_t kSize = 40000;  // several bitsliced batches on every path
constexpr std::size_t kShort = 64;    // a short run: the scalar engine

class ApiMemoryResidue : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        if (Des::EngineRequestOutcome() == Des::EngineRequest::Unavailable)
            GTEST_SKIP() << "this CPU lacks the engine path named";
        ASSERT_TRUE(arena_.Ok());
        spec_ = Des::CipherNamed(GetParam().cipher);
        key_size_ = Des::KeyLength(spec_.algorithm);
        key_ = arena_.Take(24);
        FillSecret(key_, 24, 0x9E3779B97F4A7C15u);
        iv_ = arena_.Take(8);
        FillSecret(iv_, 8, 0xD1B54A32D192ED03u);
        plain_ = arena_.Take(kSize + kShort);
        FillSecret(plain_, kSize + kShort, 0x2545F4914F6CDD1Du);
        cipher_ = arena_.Take(kSize + kShort + 16);
        again_ = arena_.Take(kSize + kShort + 16);
        des_out_ = arena_.Take(kSize + kShort);
        place_ = arena_.Take(kPlaceSize);
        subkeys_ = arena_.Take(3 * 128);
        Deep([&] { Subkeys(key_, subkeys_); });
    }
    // The subkeys in the engine's form of each 8-byte part of `key` (key_size_ bytes) into
    // `subkeys` (128 bytes a part), from the component (in the arena) keyed with the part: the
    // same schedule the cipher builds.
    void Subkeys(const std::uint8_t* key, std::uint8_t* subkeys) {
        for (std::size_t part = 0; part < key_size_ / 8; ++part) {
            auto* des = new (arena_.Take(sizeof(Des::TDES))) Des::TDES(nullptr);
            EXPECT_EQ(des->InitialiseByte({key + 8 * part, 8}, 8), Des::OK);
            CopySecret(subkeys + 128 * part, Des::TDESInspector(*des).Schedule().encrypt.data(), 128);
            des->~TDES();
        }
    }
    void TearDown() override { g_placed_begin = g_placed_end = nullptr; }

    Des::ByteView Key() const { return {key_, key_size_}; }
    Des::ByteView Iv() const { return {iv_, Des::IvLength(spec_.mode)}; }

    // The key, its subkeys, the plaintext, and the DES outputs that give it away once the
    // ciphertext (in cipher_) is known.
    std::vector<Needle> Needles() {
        std::vector<Needle> needles;
        for (std::size_t part = 0; part < key_size_ / 8; ++part) {
            needles.push_back({key_ + 8 * part, 8, "key part " + std::to_string(part + 1)});
            for (int n = 0; n < 16; ++n)
                needles.push_back({subkeys_ + 128 * part + 8 * n, 8,
                                   "subkey K" + std::to_string(n + 1) + " of key part " + std::to_string(part + 1)});
        }
        AddPieces(needles, plain_, kSize, "the plaintext");
        needles.push_back({plain_ + kSize, 32, "the short plaintext"});
        // CBC: D(C_i) = P_i xor C_i-1; CFB-64 and OFB: the keystream P_i xor C_i. Byte by byte.
        const bool cbc = spec_.mode == Des::Mode::Cbc;
        if (cbc || spec_.mode == Des::Mode::Cfb64 || spec_.mode == Des::Mode::Ofb) {
            volatile std::uint8_t* out = des_out_;
            for (std::size_t i = 0; i < kSize; ++i) {
                const std::uint8_t other = cbc ? (i < 8 ? iv_[i] : cipher_[i - 8]) : cipher_[i];
                out[i] = static_cast<std::uint8_t>(plain_[i] ^ other);
            }
            AddPieces(needles, des_out_, kSize, cbc ? "P xor the C before" : "the keystream");
        }
        return needles;
    }
    static void AddPieces(std::vector<Needle>& needles, const std::uint8_t* bytes, std::size_t n,
                          const std::string& what) {
        for (std::size_t at = 0; at + 32 <= n; at += 499)
            needles.push_back({bytes + at, 32, what + " bytes " + std::to_string(at) + "..+32"});
    }

    // A message through the span API: an Update of 1000 bytes, then Finish with the rest; returns
    // the bytes written.
    std::size_t Through(Des::Cipher& c, const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
        const std::size_t room = kSize + kShort + 16;
        std::size_t n = c.Update(Des::ByteView(in, 1000), Des::MutableByteView(out, room));
        n += c.Finish(Des::ByteView(in + 1000, size - 1000), Des::MutableByteView(out + n, room - n));
        return n;
    }

    Des::CipherSpec spec_{};
    std::size_t key_size_ = 0;
    Arena arena_;
    std::uint8_t *key_ = nullptr, *iv_ = nullptr, *plain_ = nullptr, *cipher_ = nullptr, *again_ = nullptr;
    std::uint8_t *des_out_ = nullptr, *place_ = nullptr, *subkeys_ = nullptr;
};

// The span API, objects alive: after Finish nothing is left outside them; after their
// destruction nothing is left anywhere, their own memory included.
TEST_P(ApiMemoryResidue, NothingAfterFinishNorAfterTheObjectsAreGone) {
    std::optional<Des::Cipher> enc, dec;
    std::size_t cipher_size = 0, short_size = 0;
    Deep([&] {
        {
            const Placement place(place_);
            enc.emplace(spec_, Direction::Encrypt, GetParam().padding, Key(), Iv());
            dec.emplace(spec_, Direction::Decrypt, GetParam().padding, Key(), Iv());
        }
        cipher_size = Through(*enc, plain_, kSize, cipher_);
        const std::size_t back = Through(*dec, cipher_, cipher_size, again_);
        EXPECT_EQ(back, kSize);
        EXPECT_TRUE(SameSecret(again_, plain_, kSize));
        // A short message after Restart: the scalar engine's runs.
        enc->Restart(Iv());
        dec->Restart(Iv());
        short_size = enc->Finish(Des::ByteView(plain_ + kSize, kShort), Des::MutableByteView(cipher_ + kSize, 80));
        EXPECT_EQ(dec->Finish(Des::ByteView(cipher_ + kSize, short_size), Des::MutableByteView(again_ + kSize, 80)),
                  kShort);
        EXPECT_TRUE(SameSecret(again_ + kSize, plain_ + kSize, kShort));
    });
    const std::vector<Needle> needles = Needles();
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{}) << "after Finish";
    Deep([&] {
        enc.reset();
        dec.reset();
    });
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{}) << "after destruction";
    // The objects' own memory, in the arena: wiped by their destruction.
    std::vector<std::string> in_objects;
    for (const Needle& n : needles)
        if (::memmem(place_, kPlaceSize, n.bytes, n.size) != nullptr) in_objects.push_back(n.what);
    EXPECT_EQ(in_objects, std::vector<std::string>{}) << "in the destroyed objects' memory";
}

// The vector overloads: their results hold the plaintext, and once the caller lets them go (and
// the objects), nothing of it is left in freed heap.
TEST_P(ApiMemoryResidue, NothingAfterTheVectorResultsAndTheObjectsAreGone) {
    Deep([&] {
        Des::Cipher enc(spec_, Direction::Encrypt, GetParam().padding, Key(), Iv());
        auto head = enc.Update(Des::ByteView(plain_, 1000));
        auto tail = enc.Finish(Des::ByteView(plain_ + 1000, kSize - 1000));
        CopySecret(cipher_, head.data(), head.size());
        CopySecret(cipher_ + head.size(), tail.data(), tail.size());
        const std::size_t cipher_size = head.size() + tail.size();
        Des::Cipher dec(spec_, Direction::Decrypt, GetParam().padding, Key(), Iv());
        auto first = dec.Update(Des::ByteView(cipher_, 1000));
        auto rest = dec.Finish(Des::ByteView(cipher_ + 1000, cipher_size - 1000));
        EXPECT_EQ(first.size() + rest.size(), kSize);
        EXPECT_TRUE(SameSecret(first.data(), plain_, first.size()));
        EXPECT_TRUE(SameSecret(rest.data(), plain_ + first.size(), rest.size()));
        dec.Restart(Iv());
        auto whole = dec.Finish(Des::ByteView(cipher_, cipher_size));  // in one piece
        EXPECT_TRUE(whole.size() == kSize && SameSecret(whole.data(), plain_, kSize));
    });
    EXPECT_EQ(FindInMemory(arena_, Needles()), std::vector<std::string>{});
}

// The MACs and the key check value under the same key: nothing of the key or the message.
TEST_P(ApiMemoryResidue, NothingAfterAMacOrAKeyCheckValue) {
    if (spec_.mode != Des::Mode::Cbc) GTEST_SKIP() << "once per key length: the CBC rows";
    Deep([&] {
        Des::Mac mac = Des::Mac::CbcMac(spec_.algorithm, Padding::Iso7816, Key());
        mac.Update(Des::ByteView(plain_, kSize));
        const auto tag = mac.Finish();
        Des::Mac check = Des::Mac::CbcMac(spec_.algorithm, Padding::Iso7816, Key());
        check.Update(Des::ByteView(plain_, kSize));
        EXPECT_TRUE(check.Verify(tag));
        (void)Des::KeyCheckValue(spec_.algorithm, Key());
        if (key_size_ == 24) {
            Des::Mac retail = Des::Mac::Retail(Padding::Zero, Des::ByteView(key_, 16));
            retail.Update(Des::ByteView(plain_, kSize));
            (void)retail.Finish();
        }
    });
    std::vector<Needle> needles;
    for (std::size_t part = 0; part < key_size_ / 8; ++part) {
        needles.push_back({key_ + 8 * part, 8, "key part " + std::to_string(part + 1)});
        for (int n = 0; n < 16; ++n)
            needles.push_back({subkeys_ + 128 * part + 8 * n, 8, "subkey K" + std::to_string(n + 1) + " of key part " +
                                                                   std::to_string(part + 1)});
    }
    AddPieces(needles, plain_, kSize, "the message");
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{});
}

// Many messages side by side (CipherBatch, MacBatch), under the fixture's key or a key each: the
// messages (some padded, some ending inside a block, an empty one) are cut from the plaintext, more
// of them than the widest engine's lanes so that full batches, refilled lanes and the scalar
// engine's last chains all run. Each output lies 8 bytes a message further on than its input.
constexpr std::size_t kMessages = 600;
constexpr std::size_t kMessageKeys = 3;  // the keys of a batch with a key per message, in turn

class ApiBatchMemoryResidue : public ApiMemoryResidue {
protected:
    void SetUp() override {
        ApiMemoryResidue::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const Row& row = GetParam();
        const bool stream = row.padding == Padding::None && spec_.mode != Des::Mode::Ecb && spec_.mode != Des::Mode::Cbc;
        const bool whole = !stream && row.padding == Padding::None;  // ECB and CBC take whole blocks then
        std::size_t at = 0;
        for (std::size_t i = 0; i < kMessages; ++i) {
            std::size_t length = i % 10 == 9 ? i * 13 % 97 : 64;
            if (whole) length &= ~std::size_t{7};
            at_[i] = at;
            length_[i] = length;
            at += length;
        }
        ASSERT_LE(at, kSize);
        total_ = at;
        message_keys_ = arena_.Take(24 * kMessageKeys);
        FillSecret(message_keys_, 24 * kMessageKeys, 0xBF58476D1CE4E5B9u);
        message_subkeys_ = arena_.Take(kMessageKeys * 3 * 128);
        Deep([&] {
            for (std::size_t k = 0; k < kMessageKeys; ++k) Subkeys(message_keys_ + 24 * k, message_subkeys_ + 384 * k);
        });
        for (std::uint8_t*& out : outputs_) out = arena_.Take(kSize + 8 * kMessages);
        again_ = arena_.Take(kSize + 8 * kMessages);
        des_outs_ = arena_.Take(4 * kSize);
    }

    const std::uint8_t* MessageKey(std::size_t i) const { return message_keys_ + 24 * (i % kMessageKeys); }
    Des::ByteView Message(std::size_t i) const { return {plain_ + at_[i], length_[i]}; }
    Des::ByteView Output(int which, std::size_t i) const { return {outputs_[which] + at_[i] + 8 * i, length_[i] + 8}; }

    // The key and subkey needles of every key in play.
    void AddKeys(std::vector<Needle>& needles, const std::uint8_t* key, const std::uint8_t* subkeys, std::size_t parts,
                 const std::string& what) const {
        for (std::size_t part = 0; part < parts; ++part) {
            const std::string of = " of " + what + " part " + std::to_string(part + 1);
            needles.push_back({key + 8 * part, 8, what + " part " + std::to_string(part + 1)});
            for (int n = 0; n < 16; ++n)
                needles.push_back({subkeys + 128 * part + 8 * n, 8, "subkey K" + std::to_string(n + 1) + of});
        }
    }
    std::vector<Needle> KeyNeedles(std::size_t parts) const {
        std::vector<Needle> needles;
        AddKeys(needles, key_, subkeys_, parts, "the batch's key");
        for (std::size_t k = 0; k < kMessageKeys; ++k)
            AddKeys(needles, message_keys_ + 24 * k, message_subkeys_ + 384 * k, parts, "message key " + std::to_string(k));
        return needles;
    }

    std::size_t at_[kMessages]{}, length_[kMessages]{};
    std::size_t total_ = 0;  // the messages' bytes
    std::uint8_t *message_keys_ = nullptr, *message_subkeys_ = nullptr, *des_outs_ = nullptr;
    std::uint8_t* outputs_[2]{};  // under the batch's key, under the messages' keys
};

// Every message of both batches there and back: nothing is left outside the batches' objects while
// they live, nor anywhere once they are gone, nor in their own memory.
TEST_P(ApiBatchMemoryResidue, NothingAfterABatchNorAfterItIsGone) {
    std::optional<Des::CipherBatch> enc, dec, enc_each, dec_each;
    Deep([&] {
        {
            const Placement place(place_);
            enc.emplace(spec_.algorithm, spec_.mode, Direction::Encrypt, GetParam().padding, Key());
            dec.emplace(spec_.algorithm, spec_.mode, Direction::Decrypt, GetParam().padding, Key());
            const auto each = [&](Direction d) {
                return Des::CipherBatch::KeyPerMessage(spec_.algorithm, spec_.mode, d, GetParam().padding);
            };
            enc_each.emplace(each(Direction::Encrypt));
            dec_each.emplace(each(Direction::Decrypt));
        }
        std::vector<Des::BatchMessage> messages(kMessages);
        for (int which = 0; which < 2; ++which) {
            const auto key = [&](std::size_t i) {
                return which == 0 ? Des::ByteView{} : Des::ByteView(MessageKey(i), key_size_);
            };
            for (std::size_t i = 0; i < kMessages; ++i) {
                const Des::ByteView out = Output(which, i);
                messages[i] = {Message(i), Iv(), {const_cast<std::uint8_t*>(out.data()), out.size()}, key(i)};
            }
            (which == 0 ? *enc : *enc_each).Run(messages);
            for (std::size_t i = 0; i < kMessages; ++i) {
                const Des::ByteView in = Output(which, i);
                messages[i] = {{in.data(), messages[i].written}, Iv(), {again_ + at_[i] + 8 * i, length_[i] + 8}, key(i)};
            }
            (which == 0 ? *dec : *dec_each).Run(messages);
            // Zero's padding comes off with the zero bytes a plaintext may end in.
            for (std::size_t i = 0; i < kMessages; ++i) {
                const std::size_t written = messages[i].written;
                bool back = written <= length_[i] && SameSecret(again_ + at_[i] + 8 * i, plain_ + at_[i], written) &&
                            (written == length_[i] || GetParam().padding == Padding::Zero);
                const volatile std::uint8_t* plain = plain_ + at_[i];
                for (std::size_t k = written; back && k < length_[i]; ++k) back = plain[k] == 0;
                EXPECT_TRUE(back) << "message " << i << (which == 0 ? " under the batch's key" : " under its own key");
            }
        }
    });
    std::vector<Needle> needles = KeyNeedles(key_size_ / 8);
    AddPieces(needles, plain_, total_, "the plaintext");
    // What gives the plaintext away, message by message: CBC's P xor the C before (the IV first),
    // CFB-64's and OFB's keystream P xor C.
    const bool cbc = spec_.mode == Des::Mode::Cbc;
    if (cbc || spec_.mode == Des::Mode::Cfb64 || spec_.mode == Des::Mode::Ofb) {
        for (int which = 0; which < 2; ++which) {
            volatile std::uint8_t* out = des_outs_ + which * kSize;
            for (std::size_t i = 0; i < kMessages; ++i) {
                const std::uint8_t* c = Output(which, i).data();
                for (std::size_t k = 0; k < length_[i]; ++k) {
                    const std::uint8_t other = cbc ? (k < 8 ? iv_[k] : c[k - 8]) : c[k];
                    out[at_[i] + k] = static_cast<std::uint8_t>(plain_[at_[i] + k] ^ other);
                }
            }
            AddPieces(needles, des_outs_ + which * kSize, total_,
                      std::string(cbc ? "P xor the C before" : "the keystream") + (which == 0 ? " (batch's key)" : " (own keys)"));
        }
    }
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{}) << "after the runs";
    Deep([&] {
        enc.reset();
        dec.reset();
        enc_each.reset();
        dec_each.reset();
    });
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{}) << "after destruction";
    std::vector<std::string> in_objects;
    for (const Needle& n : needles)
        if (::memmem(place_, kPlaceSize, n.bytes, n.size) != nullptr) in_objects.push_back(n.what);
    EXPECT_EQ(in_objects, std::vector<std::string>{}) << "in the destroyed objects' memory";
}

// The MACs of many messages, CBC-MAC and retail, under one key or a key each (into the caller's
// span, and into vectors the caller lets go): nothing of the keys, the messages or the chains
// between their blocks (each message's whole blocks in CBC from a zero IV: its padding block follows).
TEST_P(ApiBatchMemoryResidue, NothingAfterTheMacsOfABatch) {
    if (spec_.mode != Des::Mode::Cbc) GTEST_SKIP() << "once per key length: the CBC rows";
    const bool retail = key_size_ == 24;  // the 3-key row: the retail MAC's 16-byte keys too
    std::vector<Des::ByteView> messages(kMessages), keys(kMessages), retail_keys(kMessages);
    for (std::size_t i = 0; i < kMessages; ++i) {
        messages[i] = Message(i);
        keys[i] = {MessageKey(i), key_size_};
        retail_keys[i] = {MessageKey(i), 16};
    }
    // The chains under the batch's key and under the messages' keys; for the retail MAC, under DES
    // with their first 8 bytes.
    struct Chain {
        Des::Algorithm algorithm;
        bool own_keys;
        const char* what;
    };
    std::vector<Chain> chains{{spec_.algorithm, false, "CBC-MAC chain (batch's key)"},
                              {spec_.algorithm, true, "CBC-MAC chain (own keys)"}};
    if (retail) {
        chains.push_back({Des::Algorithm::Des, false, "retail MAC chain (batch's key)"});
        chains.push_back({Des::Algorithm::Des, true, "retail MAC chain (own keys)"});
    }
    std::uint8_t* tags = outputs_[0];
    Deep([&] {
        Des::MacBatch one = Des::MacBatch::CbcMac(spec_.algorithm, Padding::Iso7816, Key());
        one.Compute(messages, {}, {tags, 8 * kMessages});
        (void)Des::MacBatch::CbcMacKeyPerMessage(spec_.algorithm, Padding::Iso7816).Compute(messages, keys);
        if (retail) {
            (void)Des::MacBatch::Retail(Padding::Iso7816, Des::ByteView(key_, 16)).Compute(messages);
            Des::MacBatch::RetailKeyPerMessage(Padding::Iso7816).Compute(messages, retail_keys, {tags, 8 * kMessages});
        }
        const std::uint8_t zero[8]{};
        for (std::size_t c = 0; c < chains.size(); ++c)
            for (std::size_t i = 0; i < kMessages; ++i) {
                const std::uint8_t* key = chains[c].own_keys ? MessageKey(i) : key_;
                Des::Cipher cbc(chains[c].algorithm, Des::Mode::Cbc, Direction::Encrypt, Padding::None,
                                Des::ByteView(key, Des::KeyLength(chains[c].algorithm)), Des::ByteView(zero, 8));
                const std::size_t whole = length_[i] / 8 * 8;
                (void)cbc.Finish(Des::ByteView(plain_ + at_[i], whole),
                                 Des::MutableByteView(des_outs_ + c * kSize + at_[i], whole));
            }
    });
    std::vector<Needle> needles = KeyNeedles(key_size_ / 8);
    AddPieces(needles, plain_, total_, "the messages");
    std::size_t block = 0;
    for (std::size_t c = 0; c < chains.size(); ++c)
        for (std::size_t i = 0; i < kMessages; ++i)
            for (std::size_t b = 0; b < length_[i] / 8; ++b)
                if (block++ % 53 == 0)
                    needles.push_back({des_outs_ + c * kSize + at_[i] + 8 * b, 8,
                                       std::string(chains[c].what) + " of message " + std::to_string(i) + " block " + std::to_string(b)});
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{});
}

// The stack below a call, painted first, and read when it returns: every byte deeper than the
// call's own frame is the paint or zero, but for the frames of the wipes' own calls (explicit_bzero
// and memset below each wiped area: return addresses and saved registers, some 24 bytes a wipe).
// This sees what a search for copies cannot, the bitsliced engines' state (a bit of each of many
// blocks in every word) that a run leaves below itself: thousands of bytes.
constexpr std::size_t kPainted = 64 * 1024;
constexpr std::size_t kCallFrames = 1024;  // the API call's own frame and its wipe's: not read
// What the wipes' calls and the frees after them leave below them, at most: return addresses, frame
// pointers and saved counts. AArch64's frames save register pairs, so they leave more of them.
#if defined(__aarch64__)
constexpr std::size_t kWipeFrames = 256;
#else
constexpr std::size_t kWipeFrames = 128;
#endif

[[gnu::noinline]] std::uintptr_t PaintBelow() {
    volatile std::uint8_t area[kPainted];
    for (std::size_t i = 0; i < kPainted; ++i) area[i] = 0xC3;
    // Where the area was, as a number: its bytes are read once it is dead, on purpose.
    auto at = reinterpret_cast<std::uintptr_t>(&area[0]);
    asm volatile("" : "+r"(at));
    return at;
}

// How many bytes between kCallFrames and the paint's end below this frame `call` left neither
// painted nor zero.
template <class Call>
[[gnu::noinline]] std::size_t LeftBelow(Call call) {
    volatile std::uint8_t here = 0;
    const auto top = reinterpret_cast<std::uintptr_t>(&here);
    const std::uintptr_t low = PaintBelow();
    call();
    std::size_t left = 0;
    for (std::uintptr_t p = low; p + kCallFrames < top; ++p) {
        const std::uint8_t b = *reinterpret_cast<volatile const std::uint8_t*>(p);
        left += b != 0xC3 && b != 0;
    }
    return left;
}

TEST(ApiStackResidue, ARunLeavesNothingBelowTheCall) {
    if (Des::EngineRequestOutcome() == Des::EngineRequest::Unavailable)
        GTEST_SKIP() << "this CPU lacks the engine path named";
    std::vector<std::uint8_t> key(24, 0x5A), iv(8, 0x33), data(40000, 0x6C), out(40000);
    // Many batches and a short one; and one call of 4096 bytes, one AVX-512 batch, which CBC and CFB
    // decryption stage differently in place and into another buffer.
    for (const std::size_t size : {std::size_t{40000}, std::size_t{4096}})
        for (const bool in_place : {false, true})
            for (const char* name : {"des-ecb", "des-cbc", "des-cfb", "des-cfb8", "des-ede3-ecb", "des-ede3-cbc"})
                for (Direction d : {Direction::Encrypt, Direction::Decrypt}) {
                    const Des::CipherSpec spec = Des::CipherNamed(name);
                    Des::Cipher c(spec, d, Padding::None, Des::ByteView(key.data(), Des::KeyLength(spec.algorithm)),
                                  Des::ByteView(iv.data(), Des::IvLength(spec.mode)));
                    const Des::MutableByteView to(in_place ? data.data() : out.data(), size);
                    EXPECT_LE(LeftBelow([&] { (void)c.Update(Des::ByteView(data.data(), size), to); }), kWipeFrames)
                        << name << (d == Direction::Encrypt ? " encrypt" : " decrypt") << " of " << size << " bytes"
                        << (in_place ? " in place" : "") << " on " << Des::EngineInUse();
                }
}

// The same below a batch's run: 600 messages of 64 bytes, under the batch's key or a key each.
TEST(ApiStackResidue, ABatchLeavesNothingBelowTheCall) {
    if (Des::EngineRequestOutcome() == Des::EngineRequest::Unavailable)
        GTEST_SKIP() << "this CPU lacks the engine path named";
    constexpr std::size_t kCount = 600, kLength = 64;
    std::vector<std::uint8_t> key(24, 0x5A), iv(8, 0x33), data(kCount * kLength, 0x6C), out(kCount * (kLength + 8));
    std::vector<Des::ByteView> messages(kCount), keys(kCount), retail_keys(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        messages[i] = {data.data() + kLength * i, kLength};
        keys[i] = {key.data(), 24};
        retail_keys[i] = {key.data(), 16};
    }
    struct Batch {
        const char* name;
        Direction direction;
        bool own_keys;
    };
    const Batch kBatches[] = {
        {"des-cbc", Direction::Encrypt, false},       {"des-cbc", Direction::Encrypt, true},
        {"des-cfb", Direction::Encrypt, false},       {"des-cfb8", Direction::Encrypt, true},
        {"des-ofb", Direction::Decrypt, false},       {"des-ede3-cbc", Direction::Encrypt, false},
        {"des-ede3-cbc", Direction::Encrypt, true},   {"des-ede-ofb", Direction::Encrypt, true},
        {"des-ede3-cfb8", Direction::Encrypt, false}, {"des-cbc", Direction::Decrypt, true},
    };
    for (const Batch& b : kBatches) {
        const Des::CipherSpec spec = Des::CipherNamed(b.name);
        const std::size_t key_length = Des::KeyLength(spec.algorithm);
        Des::CipherBatch batch = b.own_keys ? Des::CipherBatch::KeyPerMessage(spec.algorithm, spec.mode, b.direction, Padding::None)
                                            : Des::CipherBatch(spec.algorithm, spec.mode, b.direction, Padding::None,
                                                               Des::ByteView(key.data(), key_length));
        std::vector<Des::BatchMessage> run(kCount);
        for (std::size_t i = 0; i < kCount; ++i)
            run[i] = {messages[i], iv, {out.data() + (kLength + 8) * i, kLength + 8},
                      b.own_keys ? Des::ByteView(key.data(), key_length) : Des::ByteView{}};
        EXPECT_LE(LeftBelow([&] { batch.Run(run); }), kWipeFrames)
            << b.name << (b.direction == Direction::Encrypt ? " encrypt" : " decrypt")
            << (b.own_keys ? ", a key per message" : ", one key") << " on " << Des::EngineInUse();
    }
    struct MacRow {
        const char* what;
        Des::MacBatch batch;
        std::span<const Des::ByteView> keys;
    };
    MacRow macs[] = {
        {"DES CBC-MAC", Des::MacBatch::CbcMac(Des::Algorithm::Des, Padding::Iso7816, Des::ByteView(key.data(), 8)), {}},
        {"3-key CBC-MAC, a key per message", Des::MacBatch::CbcMacKeyPerMessage(Des::Algorithm::DesEde3, Padding::Iso7816), keys},
        {"retail MAC", Des::MacBatch::Retail(Padding::Iso7816, Des::ByteView(key.data(), 16)), {}},
        {"retail MAC, a key per message", Des::MacBatch::RetailKeyPerMessage(Padding::Iso7816), retail_keys},
    };
    for (MacRow& m : macs)
        EXPECT_LE(LeftBelow([&] { m.batch.Compute(messages, m.keys, {out.data(), 8 * kCount}); }), kWipeFrames)
            << m.what << " on " << Des::EngineInUse();
}

const Row kRows[] = {
    {"des-ecb", Padding::Pkcs7},      {"des-cbc", Padding::Pkcs7},       {"des-cfb", Padding::None},
    {"des-cfb8", Padding::None},      {"des-ofb", Padding::None},        {"des-cfb", Padding::Iso7816},
    {"des-ede3-ecb", Padding::None},  {"des-ede3-cbc", Padding::X923},   {"des-ede3-cfb", Padding::None},
    {"des-ede3-cfb8", Padding::None}, {"des-ede-ofb", Padding::Zero},
};

std::string RowName(const testing::TestParamInfo<Row>& info) {
    std::string name = std::string(info.param.cipher) + "_" + std::string(Des::Name(info.param.padding));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Ciphers, ApiMemoryResidue, testing::ValuesIn(kRows), RowName);
INSTANTIATE_TEST_SUITE_P(Ciphers, ApiBatchMemoryResidue, testing::ValuesIn(kRows), RowName);

}  // namespace
