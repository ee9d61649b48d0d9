// SPDX-License-Identifier: MIT
// The cipher object against OpenSSL's libcrypto: every cipher, mode and padding, whole and in
// pieces, in place and not, with a canary past every output.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "des/cipher.h"
#include "tests/api/openssl_oracle.h"
#include "tests/support.h"

namespace {

using ApiTest::Bytes;
using Des::Algorithm;
using Des::Direction;
using Des::Mode;
using Des::Padding;

struct Combo {
    Algorithm algorithm;
    Mode mode;
    Padding padding;
};

std::vector<Combo> AllCombos() {
    std::vector<Combo> all;
    for (Algorithm a : {Algorithm::Des, Algorithm::DesEde, Algorithm::DesEde3})
        for (Mode m : {Mode::Ecb, Mode::Cbc, Mode::Cfb64, Mode::Cfb8, Mode::Ofb})
            for (Padding p : {Padding::None, Padding::Pkcs7, Padding::Zero, Padding::X923, Padding::Iso7816,
                              Padding::Iso10126, Padding::Space, Padding::Mcrypt})
                all.push_back({a, m, p});
    // OpenSSL has DESX in CBC only (desx-cbc, its legacy provider).
    for (Padding p : {Padding::None, Padding::Pkcs7, Padding::Zero, Padding::X923, Padding::Iso7816, Padding::Iso10126,
                      Padding::Space, Padding::Mcrypt})
        all.push_back({Algorithm::Desx, Mode::Cbc, p});
    return all;
}

std::string ComboName(const testing::TestParamInfo<Combo>& info) {
    std::string name = Des::Name(Des::CipherSpec{info.param.algorithm, info.param.mode}) + "_" +
                       std::string(Des::Name(info.param.padding));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

bool BlockMode(Mode m) { return m == Mode::Ecb || m == Mode::Cbc; }

constexpr std::uint8_t kCanary = 0xA5;
constexpr std::size_t kCanarySize = 16;

class CipherAgainstOpenSsl : public testing::TestWithParam<Combo> {
protected:
    Des::CipherSpec Spec() const { return {GetParam().algorithm, GetParam().mode}; }
    Padding Pad() const { return GetParam().padding; }

    Des::Cipher Make(Direction d) const { return Des::Cipher(Spec(), d, Pad(), key_, iv_); }

    // Message lengths the combination takes: whole blocks only for ECB and CBC without padding.
    std::vector<std::size_t> Lengths() const {
        std::vector<std::size_t> all = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 200, 1000, 4096, 4096 * 3 + 5};
        std::vector<std::size_t> taken;
        for (std::size_t n : all)
            if (!(BlockMode(GetParam().mode) && Pad() == Padding::None && n % 8 != 0)) taken.push_back(n);
        return taken;
    }

    // Zero padding cannot carry a message that ends in a zero byte, nor Space one that ends in a space.
    Bytes Message(std::size_t n, std::uint64_t seed) const {
        Bytes m = ApiTest::RandomBytes(seed, n);
        if (Pad() == Padding::Zero && n > 0 && m.back() == 0) m.back() = 1;
        if (Pad() == Padding::Space && n > 0 && m.back() == 0x20) m.back() = 0x21;
        return m;
    }

    // `in` through `c` in pieces split at random points, each output checked against the sizes
    // announced and for a canary past it; returns all the output.
    static Bytes InPieces(Des::Cipher& c, const Bytes& in, std::mt19937_64& rng) {
        Bytes all;
        std::size_t at = 0;
        while (true) {
            const bool last = at == in.size() || rng() % 4 == 0;
            const std::size_t n = last ? in.size() - at : 1 + rng() % std::min<std::size_t>(in.size() - at, 40);
            const Des::ByteView piece(in.data() + at, n);
            const std::size_t room = last ? c.FinishSize(n) : c.UpdateSize(n);
            Bytes out(room + kCanarySize, kCanary);
            const std::size_t wrote =
                last ? c.Finish(piece, Des::MutableByteView(out.data(), room)) : c.Update(piece, Des::MutableByteView(out.data(), room));
            if (!last) {
                EXPECT_EQ(wrote, room);
            }
            EXPECT_LE(wrote, room);
            // Past what was written (past the room announced, and on decryption the padding's place) nothing changed.
            for (std::size_t i = wrote; i < out.size(); ++i) EXPECT_EQ(out[i], kCanary) << "byte " << i - wrote << " past";
            all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(wrote));
            at += n;
            if (last) return all;
        }
    }

    void SetUp() override {
        key_ = ApiTest::RandomBytes(1000 + static_cast<std::uint64_t>(GetParam().algorithm), Des::KeyLength(GetParam().algorithm));
        iv_ = ApiTest::RandomBytes(2000, Des::IvLength(GetParam().mode));
    }

    Bytes key_, iv_;
};

TEST_P(CipherAgainstOpenSsl, WholeMessagesBothWays) {
    for (std::size_t n : Lengths()) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes message = Message(n, n);
        Des::Cipher enc = Make(Direction::Encrypt);
        const Bytes ct = ApiTest::AsBytes(enc.Finish(message));
        const bool stream = !BlockMode(GetParam().mode) && Pad() == Padding::None;
        const Bytes padded = ApiTest::PadByHand(stream ? Padding::None : Pad(), message);
        ASSERT_EQ(ct.size(), padded.size());
        Bytes opened = ApiTest::OpenSsl(Spec(), Direction::Decrypt, key_, iv_, ct);
        ApiTest::MaskRandomPadding(Pad(), opened);
        EXPECT_EQ(opened, padded);
        EXPECT_EQ(ApiTest::AsBytes(Make(Direction::Decrypt).Finish(ct)), message);
        // And OpenSSL's ciphertext of the padded text decrypts to the message.
        EXPECT_EQ(ApiTest::AsBytes(Make(Direction::Decrypt).Finish(ApiTest::OpenSsl(Spec(), Direction::Encrypt, key_, iv_, padded))),
                  message);
    }
}

TEST_P(CipherAgainstOpenSsl, PiecesAtRandomSplitsEqualTheWhole) {
    std::mt19937_64 rng(7);
    for (std::size_t n : Lengths()) {
        if (n > 1000) continue;
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes message = Message(n, n + 1);
        Bytes padded = ApiTest::OpenSsl(Spec(), Direction::Encrypt, key_, iv_,
                                        ApiTest::PadByHand(!BlockMode(GetParam().mode) && Pad() == Padding::None ? Padding::None : Pad(), message));
        for (int round = 0; round < 4; ++round) {
            Des::Cipher enc = Make(Direction::Encrypt);
            const Bytes ct = InPieces(enc, message, rng);
            if (!ApiTest::RandomPadding(Pad())) {
                EXPECT_EQ(ct, padded);
            }
            Des::Cipher dec = Make(Direction::Decrypt);
            EXPECT_EQ(InPieces(dec, ct, rng), message);
        }
    }
}

TEST_P(CipherAgainstOpenSsl, InPlaceEqualsOutOfPlace) {
    std::mt19937_64 rng(11);
    for (std::size_t n : Lengths()) {
        if (n > 5000) continue;
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes message = Message(n, n + 2);
        const Bytes ct = ApiTest::AsBytes(Make(Direction::Encrypt).Finish(message));
        for (Direction d : {Direction::Encrypt, Direction::Decrypt}) {
            const Bytes& in = d == Direction::Encrypt ? message : ct;
            Des::Cipher whole = Make(d);
            Bytes buffer = in;
            buffer.resize(std::max(in.size(), whole.FinishSize(in.size())));
            buffer.resize(whole.Finish(Des::ByteView(buffer.data(), in.size()), buffer));
            if (d == Direction::Decrypt || !ApiTest::RandomPadding(Pad())) {
                EXPECT_EQ(buffer, d == Direction::Encrypt ? ct : message);
            }
            if (d == Direction::Encrypt && ApiTest::RandomPadding(Pad())) continue;
            // In pieces, each in place in its own buffer.
            Des::Cipher pieces = Make(d);
            Bytes all;
            for (std::size_t at = 0; at < in.size() || at == 0;) {
                const std::size_t k = std::min<std::size_t>(in.size() - at, 1 + rng() % 30);
                const bool last = at + k == in.size();
                Bytes piece(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + k));
                piece.resize(std::max(k, last ? pieces.FinishSize(k) : pieces.UpdateSize(k)));
                const Des::ByteView view(piece.data(), k);
                piece.resize(last ? pieces.Finish(view, piece) : pieces.Update(view, piece));
                all.insert(all.end(), piece.begin(), piece.end());
                at += k;
                if (last) break;
            }
            EXPECT_EQ(all, d == Direction::Encrypt ? ct : message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCipherModePadding, CipherAgainstOpenSsl, testing::ValuesIn(AllCombos()), ComboName);

// A wrong key under a checked padding: BadPadding, and nothing of the last block written.
TEST(CipherWrongKey, FoundByEveryCheckedPaddingAndTheLastBlockStaysUnwritten) {
    for (const Combo& combo : AllCombos()) {
        if (!Des::PaddingIsChecked(combo.padding)) continue;
        const Des::CipherSpec spec{combo.algorithm, combo.mode};
        SCOPED_TRACE(Des::Name(spec) + " " + std::string(Des::Name(combo.padding)));
        const Bytes key = ApiTest::RandomBytes(1, Des::KeyLength(combo.algorithm));
        const Bytes iv = ApiTest::RandomBytes(2, Des::IvLength(combo.mode));
        const Bytes message = ApiTest::RandomBytes(3, 45);
        const Bytes ct = ApiTest::AsBytes(Des::Cipher(spec, Direction::Encrypt, combo.padding, key, iv).Finish(message));
        int refused = 0;
        for (std::uint64_t seed = 0; seed < 32; ++seed) {
            const Bytes wrong = ApiTest::RandomBytes(5000 + seed, key.size());
            Des::Cipher dec(spec, Direction::Decrypt, combo.padding, wrong, iv);
            Bytes out(dec.FinishSize(ct.size()) + kCanarySize, 0x5A);
            try {
                (void)dec.Finish(ct, Des::MutableByteView(out.data(), ct.size()));
            } catch (const Des::Error& e) {
                EXPECT_EQ(e.code(), Des::ErrorCode::BadPadding);
                ++refused;
                for (std::size_t i = ct.size() - 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0x5A) << i;
                EXPECT_THROW((void)dec.Finish({}), Des::Error);  // finished
            }
        }
        // Iso10126 and Mcrypt check only their count (8 of 256 values pass), the others much more.
        EXPECT_GE(refused, 24);
    }
}

// Parity bits are ignored, as OpenSSL ignores them.
TEST(CipherKeys, ParityBitsAreIgnored) {
    for (Algorithm a : {Algorithm::Des, Algorithm::DesEde, Algorithm::DesEde3}) {
        Bytes key = ApiTest::RandomBytes(9, Des::KeyLength(a)), flipped = key;
        for (auto& b : flipped) b ^= 1;
        const Bytes iv(8, 0x42), data = ApiTest::RandomBytes(10, 64);
        EXPECT_EQ(Des::Cipher(a, Mode::Cbc, Direction::Encrypt, Padding::None, key, iv).Finish(data),
                  Des::Cipher(a, Mode::Cbc, Direction::Encrypt, Padding::None, flipped, iv).Finish(data));
    }
}

// des-ede is des-ede3 with K3 = K1, and des-ede3 with three equal keys is des.
TEST(CipherKeys, KeyingOptions) {
    const Bytes k1 = ApiTest::RandomBytes(20, 8), k2 = ApiTest::RandomBytes(21, 8), iv(8, 7);
    const Bytes data = ApiTest::RandomBytes(22, 100);
    Bytes two = k1, three = k1, same = k1;
    two.insert(two.end(), k2.begin(), k2.end());
    three = two;
    three.insert(three.end(), k1.begin(), k1.end());
    for (int i = 0; i < 2; ++i) same.insert(same.end(), k1.begin(), k1.end());
    const auto run = [&](Algorithm a, const Bytes& key) {
        return Des::Cipher(a, Mode::Ofb, Direction::Encrypt, Padding::None, key, iv).Finish(data);
    };
    EXPECT_EQ(run(Algorithm::DesEde, two), run(Algorithm::DesEde3, three));
    EXPECT_EQ(run(Algorithm::DesEde3, same), run(Algorithm::Des, k1));
}

// The header's example, byte for byte (the ciphertext is openssl enc -des-ede3-cbc's).
TEST(CipherExample, HeaderExampleHolds) {
    const std::uint8_t key[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
                                  0x76, 0x54, 0x32, 0x10, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
    const std::uint8_t iv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};
    Des::Cipher enc("des-ede3-cbc", Direction::Encrypt, Padding::Pkcs7, key, iv);
    const Bytes ct = ApiTest::AsBytes(enc.Finish("Now is the time for all "));
    const Bytes expected = {0x20, 0x40, 0x11, 0xF9, 0x86, 0xE3, 0x56, 0x47, 0x19, 0x9E, 0x47, 0xAF, 0x39, 0x16, 0x20, 0xC5,
                            0xBB, 0x9A, 0x5B, 0xCF, 0xC8, 0x6D, 0xB0, 0xBB, 0x37, 0x46, 0x48, 0x32, 0x25, 0x53, 0xE9, 0xCA};
    EXPECT_EQ(ct, expected);
    Des::Cipher dec("des-ede3-cbc", Direction::Decrypt, Padding::Pkcs7, key, iv);
    const Bytes pt = ApiTest::AsBytes(dec.Finish(ct));
    EXPECT_EQ(std::string(pt.begin(), pt.end()), "Now is the time for all ");
}

// The byte types a caller has all reach the same bytes.
TEST(CipherViews, SpansOfEveryByteTypeAndContainers) {
    const Bytes key(8, 0x11), iv(8, 0x22);
    const std::string text = "sixteen bytes ok";
    const Bytes as_bytes(text.begin(), text.end());
    const Bytes expected = ApiTest::AsBytes(Des::Cipher("des-cbc", Direction::Encrypt, Padding::None, key, iv).Finish(as_bytes));
    std::vector<std::byte> b(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) b[i] = static_cast<std::byte>(text[i]);
    std::array<std::byte, 16> out_bytes{};
    Des::Cipher c1("des-cbc", Direction::Encrypt, Padding::None, std::span<const std::uint8_t>(key), iv);
    EXPECT_EQ(c1.Finish(std::span<const std::byte>(b), std::span<std::byte>(out_bytes)), 16u);
    EXPECT_EQ(std::memcmp(out_bytes.data(), expected.data(), 16), 0);
    EXPECT_EQ(ApiTest::AsBytes(Des::Cipher("des-cbc", Direction::Encrypt, Padding::None, key, iv).Finish(std::string_view(text))),
              expected);
    unsigned char out_c[16];
    Des::Cipher c2("des-cbc", Direction::Encrypt, Padding::None, key, iv);
    EXPECT_EQ(c2.Finish(text, out_c), 16u);
    EXPECT_EQ(std::memcmp(out_c, expected.data(), 16), 0);
}

// Restart begins a new message under the same key.
TEST(CipherRestart, ANewMessageFromANewIv) {
    const Bytes key = ApiTest::RandomBytes(30, 24), iv1(8, 1), iv2(8, 2), data = ApiTest::RandomBytes(31, 37);
    Des::Cipher c("des-ede3-cfb8", Direction::Encrypt, Padding::None, key, iv1);
    EXPECT_EQ(c.Finish(data), ApiTest::OpenSsl({Algorithm::DesEde3, Mode::Cfb8}, Direction::Encrypt, key, iv1, data));
    c.Restart(iv2);
    (void)c.Update(Des::ByteView(data.data(), 5));  // dropped by the next Restart
    c.Restart(iv2);
    EXPECT_EQ(c.Finish(data), ApiTest::OpenSsl({Algorithm::DesEde3, Mode::Cfb8}, Direction::Encrypt, key, iv2, data));
}

}  // namespace

// 8-bit OFB against Bouncy Castle 1.72's OFBBlockCipher(DESEngine / DESedeEngine, 8), byte by
// byte, over "Now is the time for all Now" (27 bytes) from the IV 1234567890ABCDEF; whole, in
// pieces of every split, in place, and back. A padding pads to whole blocks first, as in the
// other stream modes.
TEST(CipherOfb8, BouncyCastleBytesWholeInPiecesAndInPlace) {
    const std::string message = "Now is the time for all Now";
    const Bytes iv = TestSupport::FromHex("1234567890ABCDEF");
    struct Case {
        const char* cipher;
        const char* key;
        const char* ciphertext;
    };
    const Case cases[] = {
        {"des-ofb8", "0123456789ABCDEF", "f34a2850c9c64985d684ad96d772e2f243ea499abee8ae956e3344"},
        {"des-ede-ofb8", "0123456789ABCDEFFEDCBA9876543210", "096f4abe1d16c76eecf61927f23f54c62ce2bb1cd267404041b375"},
        {"des-ede3-ofb8", "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567",
         "c03b2ff380c3d5672dce10c7402a511635fd934d624f7a9e23cc80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        const Bytes key = TestSupport::FromHex(c.key), expected = TestSupport::FromHex(c.ciphertext);
        Des::Cipher enc(c.cipher, Des::Direction::Encrypt, Des::Padding::None, key, iv);
        EXPECT_EQ(ApiTest::AsBytes(enc.Finish(message)), expected);
        Des::Cipher dec(c.cipher, Des::Direction::Decrypt, Des::Padding::None, key, iv);
        EXPECT_EQ(ApiTest::AsBytes(dec.Finish(expected)), Bytes(message.begin(), message.end()));
        for (std::size_t split = 0; split <= message.size(); ++split) {
            enc.Restart(iv);
            Bytes out = ApiTest::AsBytes(enc.Update(Des::ByteView(message.data(), split)));
            const Bytes rest = ApiTest::AsBytes(enc.Finish(Des::ByteView(message.data() + split, message.size() - split)));
            out.insert(out.end(), rest.begin(), rest.end());
            EXPECT_EQ(out, expected) << "split at " << split;
        }
        Bytes in_place(expected);
        dec.Restart(iv);
        EXPECT_EQ(dec.Finish(in_place, in_place), in_place.size());
        EXPECT_EQ(in_place, Bytes(message.begin(), message.end()));
        // Under pkcs7: the padded message through the same keystream.
        Des::Cipher padded(c.cipher, Des::Direction::Encrypt, Des::Padding::Pkcs7, key, iv);
        const Bytes p = ApiTest::AsBytes(padded.Finish(message));
        ASSERT_EQ(p.size(), 32u);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 27), expected);
        Des::Cipher unpad(c.cipher, Des::Direction::Decrypt, Des::Padding::Pkcs7, key, iv);
        EXPECT_EQ(ApiTest::AsBytes(unpad.Finish(p)), Bytes(message.begin(), message.end()));
    }
}
