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
        // The subkeys in the engine's form, from the component (in the arena) keyed with each
        // 8-byte part of the key: the same schedule the cipher builds.
        Deep([&] {
            for (std::size_t part = 0; part < key_size_ / 8; ++part) {
                auto* des = new (arena_.Take(sizeof(Des::TDES))) Des::TDES(nullptr);
                EXPECT_EQ(des->InitialiseByte({key_ + 8 * part, 8}, 8), Des::OK);
                CopySecret(subkeys_ + 128 * part, Des::TDESInspector(*des).Schedule().encrypt.data(), 128);
                des->~TDES();
            }
        });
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

// The stack below a call, painted first, and read when it returns: every byte deeper than the
// call's own frame is the paint or zero, but for the frames of the wipes' own calls (explicit_bzero
// and memset below each wiped area: return addresses and saved registers, some 24 bytes a wipe).
// This sees what a search for copies cannot, the bitsliced engines' state (a bit of each of many
// blocks in every word) that a run leaves below itself: thousands of bytes.
constexpr std::size_t kPainted = 64 * 1024;
constexpr std::size_t kCallFrames = 1024;  // the API call's own frame and its wipe's: not read
constexpr std::size_t kWipeFrames = 128;   // what the wipes' calls leave below them (up to three), at most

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

}  // namespace
