// SPDX-License-Identifier: MIT
// The cipher core on its own: DES and TDEA schedules, single blocks and every mode, against
// published answers and against OpenSSL's libcrypto, on the engine path in force (the suite runs
// once per path). Each run also in place, and split into pieces, which must equal one run.
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "des/core/cipher_core.h"
#include "tests/support.h"

namespace {

using namespace TestSupport;
using Des::core::Block;
using Des::core::Direction;
using Des::core::Mode;
using Des::core::Schedule;
using Bytes = std::vector<std::uint8_t>;

constexpr Mode kModes[] = {Mode::Ecb, Mode::Cbc, Mode::Cfb64, Mode::Cfb8, Mode::Ofb};

const char* ModeName(Mode mode) {
    switch (mode) {
    case Mode::Ecb: return "ecb";
    case Mode::Cbc: return "cbc";
    case Mode::Cfb64: return "cfb";
    case Mode::Cfb8: return "cfb8";
    case Mode::Ofb: return "ofb";
    }
    return "?";
}

Mode ModeNamed(const std::string& name) {
    for (const Mode m : kModes)
        if (name == ModeName(m)) return m;
    throw std::invalid_argument("unknown mode " + name);
}

std::size_t KeyBytesOf(const std::string& cipher) {
    if (cipher == "des") return 8;
    if (cipher == "des-ede") return 16;
    if (cipher == "des-ede3") return 24;
    throw std::invalid_argument("unknown cipher " + cipher);
}

Block ToBlock(const Bytes& bytes) {
    Block b{};
    std::copy_n(bytes.begin(), 8, b.begin());
    return b;
}

struct OpenSslResult {
    Bytes out;
    Block chain;  // the register afterwards
};

// Single DES through the DES_* functions, which need no provider (single DES is in OpenSSL 3's
// legacy one).
OpenSslResult OpenSslDes(Mode mode, bool decrypt, const Bytes& key, const Block& iv, const Bytes& in) {
    DES_key_schedule ks;
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(key.data())), &ks);
    OpenSslResult r{Bytes(in.size()), iv};
    DES_cblock ivec;
    std::copy(iv.begin(), iv.end(), ivec);
    const int enc = decrypt ? DES_DECRYPT : DES_ENCRYPT;
    const long n = static_cast<long>(in.size());
    int num = 0;
    switch (mode) {
    case Mode::Ecb:
        for (std::size_t i = 0; i < in.size(); i += 8)
            DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in.data() + i)), reinterpret_cast<DES_cblock*>(r.out.data() + i),
                            &ks, enc);
        break;
    case Mode::Cbc: DES_ncbc_encrypt(in.data(), r.out.data(), n, &ks, &ivec, enc); break;
    case Mode::Cfb64: DES_cfb64_encrypt(in.data(), r.out.data(), n, &ks, &ivec, &num, enc); break;
    case Mode::Cfb8: DES_cfb_encrypt(in.data(), r.out.data(), 8, n, &ks, &ivec, enc); break;
    case Mode::Ofb: DES_ofb64_encrypt(in.data(), r.out.data(), n, &ks, &ivec, &num); break;
    }
    std::copy(ivec, ivec + 8, r.chain.begin());
    return r;
}

// TDEA through EVP by name; des-ede has no CFB-8 of its own there, so it runs as des-ede3 with
// K3 = K1, which is what keying option 2 means.
OpenSslResult OpenSslTdea(Mode mode, bool decrypt, const Bytes& key, const Block& iv, const Bytes& in) {
    Bytes k = key;
    std::string name = key.size() == 24 ? "DES-EDE3" : "DES-EDE";
    if (mode == Mode::Cfb8 && key.size() == 16) {
        k.insert(k.end(), key.begin(), key.begin() + 8);
        name = "DES-EDE3";
    }
    name += std::string("-") + ModeName(mode);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr),
                                                                   EVP_CIPHER_free);
    if (!cipher) throw std::runtime_error("OpenSSL has no " + name);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    OpenSslResult r{Bytes(in.size() + 8), iv};
    int len = 0, fin = 0;
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), k.data(), iv.data(), decrypt ? 0 : 1, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), r.out.data(), &len, in.data(), static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), r.out.data() + len, &fin) != 1)
        throw std::runtime_error("OpenSSL failed on " + name);
    r.out.resize(static_cast<std::size_t>(len + fin));
    if (mode != Mode::Ecb) EVP_CIPHER_CTX_get_updated_iv(ctx.get(), r.chain.data(), 8);
    return r;
}

OpenSslResult OpenSsl(Mode mode, bool decrypt, const Bytes& key, const Block& iv, const Bytes& in) {
    return key.size() == 8 ? OpenSslDes(mode, decrypt, key, iv, in) : OpenSslTdea(mode, decrypt, key, iv, in);
}

// DES or TDEA by the key's length, as the tests' keys come.
Des::core::Cipher CipherOfKey(const Bytes& key) {
    if (key.size() == 8) return Des::core::Cipher::Des;
    return key.size() == 16 ? Des::core::Cipher::Tdea2 : Des::core::Cipher::Tdea3;
}

Schedule Loaded(const Bytes& key) {
    Schedule s;
    EXPECT_TRUE(s.Load(CipherOfKey(key), key));
    return s;
}

Direction DirectionOf(bool decrypt) { return decrypt ? Direction::Decrypt : Direction::Encrypt; }

// One run of the core, out of place.
Bytes CoreRun(Schedule& s, Mode mode, bool decrypt, const Bytes& in, Block& chain) {
    Bytes out(in.size());
    Des::core::Run(s, mode, DirectionOf(decrypt), in, out, chain);
    return out;
}

// --- Published answers --------------------------------------------------------------------

TEST(CipherCoreKnownAnswer, PublishedExamplesEveryWayRound) {
    const auto rows = ReadVectorFile("core-known-answers.txt");
    ASSERT_GE(rows.size(), 6u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at(0) + " " + row.at(1) + " " + row.at(4));
        const Bytes key = FromHex(row.at(2));
        ASSERT_EQ(key.size(), KeyBytesOf(row.at(0)));
        const Mode mode = ModeNamed(row.at(1));
        const Block iv = row.at(3) == "-" ? Block{} : ToBlock(FromHex(row.at(3)));
        const Bytes plain = FromHex(row.at(4)), cipher = FromHex(row.at(5));
        Schedule s = Loaded(key);
        for (const bool decrypt : {false, true}) {
            const Bytes& in = decrypt ? cipher : plain;
            const Bytes& expected = decrypt ? plain : cipher;
            Block chain = iv;
            EXPECT_EQ(ToHex(CoreRun(s, mode, decrypt, in, chain)), ToHex(expected)) << "decrypt " << decrypt;
            // In place, and in two pieces split at every place the mode allows.
            const std::size_t unit = Des::core::WholeBlocksOnly(mode) ? 8 : 1;
            for (std::size_t cut = 0; cut <= in.size(); cut += unit) {
                Bytes data = in;
                chain = iv;
                Des::core::Run(s, mode, DirectionOf(decrypt), std::span(data).first(cut), std::span(data).first(cut), chain);
                Des::core::Run(s, mode, DirectionOf(decrypt), std::span(data).subspan(cut), std::span(data).subspan(cut), chain);
                EXPECT_EQ(ToHex(data), ToHex(expected)) << "decrypt " << decrypt << " cut " << cut;
            }
        }
        if (mode == Mode::Ecb) {
            Bytes block(8);
            Des::core::EncryptBlock(s, plain.data(), block.data());
            EXPECT_EQ(ToHex(block), row.at(5).substr(0, 16));
            Des::core::DecryptBlock(s, block.data(), block.data());
            EXPECT_EQ(ToHex(block), row.at(4).substr(0, 16));
        }
    }
}

// --- Against OpenSSL ------------------------------------------------------------------------

struct CipherCase {
    const char* name;
    std::size_t key_bytes;
};
constexpr CipherCase kCiphers[] = {{"des", 8}, {"des-ede", 16}, {"des-ede3", 24}};

// Lengths (in blocks, or in bytes for CFB-8) around the batch widths (64, 256, 512) and the
// engines' thresholds for a short batch (16, 24, 40).
constexpr std::size_t kLengths[] = {1,  2,  3,  7,  8,  9,   15,  16,  17,  23,  24,  25,  39,  40,   41,
                                    63, 64, 65, 127, 200, 255, 256, 257, 300, 511, 512, 513, 600, 1031};

TEST(CipherCoreOpenSsl, EveryCipherModeDirectionAndLength) {
    std::mt19937_64 rng(67);
    for (const CipherCase& c : kCiphers) {
        for (const Mode mode : kModes) {
            for (const bool decrypt : {false, true}) {
                for (const std::size_t length : kLengths) {
                    SCOPED_TRACE(testing::Message() << c.name << "-" << ModeName(mode) << " decrypt " << decrypt
                                                    << " length " << length);
                    const Bytes key = RandomBytes(rng, c.key_bytes);
                    const Block iv = RandomBlock(rng);
                    const Bytes in = RandomBytes(rng, Des::core::WholeBlocksOnly(mode) ? 8 * length : length);
                    const OpenSslResult expected = OpenSsl(mode, decrypt, key, iv, in);
                    Schedule s = Loaded(key);
                    Block chain = iv;
                    ASSERT_EQ(ToHex(CoreRun(s, mode, decrypt, in, chain)), ToHex(expected.out));
                    if (mode != Mode::Ecb) {
                    EXPECT_EQ(ToHex(chain), ToHex(expected.chain));
                }
                    Bytes data = in;
                    chain = iv;
                    Des::core::Run(s, mode, DirectionOf(decrypt), data, data, chain);
                    ASSERT_EQ(ToHex(data), ToHex(expected.out)) << "in place";
                }
            }
        }
    }
}

// Pieces of random sizes, some empty, one after another through the same register, equal one run.
TEST(CipherCoreOpenSsl, SplitRunsEqualOneRun) {
    std::mt19937_64 rng(800);
    for (const CipherCase& c : kCiphers) {
        for (const Mode mode : kModes) {
            for (const bool decrypt : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << "-" << ModeName(mode) << " decrypt " << decrypt);
                const std::size_t unit = Des::core::WholeBlocksOnly(mode) ? 8 : 1;
                const Bytes key = RandomBytes(rng, c.key_bytes);
                const Block iv = RandomBlock(rng);
                const Bytes in = RandomBytes(rng, unit * 1800);
                const OpenSslResult expected = OpenSsl(mode, decrypt, key, iv, in);
                Schedule s = Loaded(key);
                Bytes data = in;
                Block chain = iv;
                for (std::size_t at = 0; at < data.size();) {
                    const std::size_t piece = std::min(data.size() - at, unit * (rng() % 700));
                    const auto part = std::span(data).subspan(at, piece);
                    Des::core::Run(s, mode, DirectionOf(decrypt), part, part, chain);
                    at += piece;
                }
                EXPECT_EQ(ToHex(data), ToHex(expected.out));
                if (mode != Mode::Ecb) {
                    EXPECT_EQ(ToHex(chain), ToHex(expected.chain));
                }
            }
        }
    }
}

// --- Schedules ------------------------------------------------------------------------------

TEST(CipherCoreSchedule, KeyLengthsAndKeyingOptions) {
    std::mt19937_64 rng(3);
    const Bytes k = RandomBytes(rng, 24);
    Schedule s;
    using Des::core::Cipher;
    for (const Cipher cipher : {Cipher::Des, Cipher::Tdea2, Cipher::Tdea3, Cipher::Desx}) {
        for (const std::size_t bad : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 32u}) {
            if (bad == Des::core::KeyBytes(cipher)) continue;
            ASSERT_TRUE(s.Load(Cipher::Des, std::span(k).first(8)));
            EXPECT_FALSE(s.Load(cipher, Bytes(bad, 0x5A))) << bad;
            EXPECT_FALSE(s.Loaded()) << bad;
        }
    }
    ASSERT_TRUE(s.Load(Cipher::Des, std::span(k).first(8)));
    EXPECT_EQ(s.Stages(), 1u);
    ASSERT_TRUE(s.Load(Cipher::Tdea2, std::span(k).first(16)));
    EXPECT_EQ(s.Stages(), 3u);
    ASSERT_TRUE(s.Load(Cipher::Tdea3, k));
    EXPECT_EQ(s.Stages(), 3u);
    ASSERT_TRUE(s.Load(Cipher::Desx, k));
    EXPECT_EQ(s.Stages(), 1u);

    const Bytes plain = RandomBytes(rng, 8 * 300);
    const auto ecb = [&](const Bytes& key) {
        Schedule sk = Loaded(key);
        Block unused{};
        return CoreRun(sk, Mode::Ecb, false, plain, unused);
    };
    // Option 2 is option 1 with K3 = K1; option 3 (all equal) is DES.
    Bytes k1k2k1(k.begin(), k.begin() + 16);
    k1k2k1.insert(k1k2k1.end(), k.begin(), k.begin() + 8);
    EXPECT_EQ(ecb(Bytes(k.begin(), k.begin() + 16)), ecb(k1k2k1));
    Bytes k1k1k1(24);
    for (std::size_t i = 0; i < 24; ++i) k1k1k1[i] = k[i % 8];
    EXPECT_EQ(ecb(k1k1k1), ecb(Bytes(k.begin(), k.begin() + 8)));
    // Parity bits (the low bit of each byte) are ignored.
    Bytes flipped = k;
    for (auto& b : flipped) b ^= 1;
    EXPECT_EQ(ecb(flipped), ecb(k));
}

TEST(CipherCoreSchedule, WipeAndMoveLeaveNoKey) {
    std::mt19937_64 rng(4);
    const Bytes key = RandomBytes(rng, 24);
    const auto all_zero = [](const Schedule& s) {
        const auto* p = reinterpret_cast<const unsigned char*>(&s);
        return std::all_of(p, p + sizeof s, [](unsigned char b) { return b == 0; });
    };
    Schedule s = Loaded(key);
    Block chain{};
    CoreRun(s, Mode::Ecb, false, Bytes(8 * 600), chain);  // builds the bitsliced masks where there are any
    Schedule moved(std::move(s));
    EXPECT_TRUE(all_zero(s));  // NOLINT(bugprone-use-after-move): the source is wiped
    EXPECT_EQ(moved.Stages(), 3u);
    Schedule assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(all_zero(moved));  // NOLINT(bugprone-use-after-move)
    assigned.Wipe();
    EXPECT_TRUE(all_zero(assigned));
    EXPECT_FALSE(assigned.Loaded());
}

// A DES key after a TDEA one leaves nothing of K2 and K3 (the schedules after the first, which
// lead the object), and the DES key works as one.
TEST(CipherCoreSchedule, ADesKeyAfterATdeaKeyLeavesNoSecondOrThirdKey) {
    std::mt19937_64 rng(5);
    const Bytes tdea = RandomBytes(rng, 24), des = RandomBytes(rng, 8);
    Schedule s = Loaded(tdea);
    Block chain{};
    CoreRun(s, Mode::Ecb, false, Bytes(8 * 600), chain);
    ASSERT_TRUE(s.Load(Des::core::Cipher::Des, des));
    const auto* p = reinterpret_cast<const unsigned char*>(&s);
    EXPECT_TRUE(std::all_of(p + sizeof(Des::core::KeySchedule), p + 3 * sizeof(Des::core::KeySchedule),
                            [](unsigned char b) { return b == 0; }));
    const Bytes plain = RandomBytes(rng, 8 * 300);
    EXPECT_EQ(ToHex(CoreRun(s, Mode::Ecb, false, plain, chain)), ToHex(OpenSsl(Mode::Ecb, false, des, Block{}, plain).out));
}

}  // namespace
