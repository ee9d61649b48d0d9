// SPDX-License-Identifier: MIT
// The IV in front of the ciphertext (Cipher::WithIvPrefix) against OpenSSL's libcrypto: a message
// it writes is an IV and then what libcrypto writes under that IV; a message libcrypto wrote under
// an IV, with the IV put in front, it reads back. Whole, in pieces split anywhere (inside the IV
// too) and in place; then its refusals, each leaving the object as the rules say.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "des/cipher.h"
#include "tests/api/openssl_oracle.h"

namespace {

using ApiTest::Bytes;
using Des::Algorithm;
using Des::Direction;
using Des::ErrorCode;
using Des::Mode;
using Des::Padding;

struct Case {
    Algorithm algorithm;
    Mode mode;
    Padding padding;
};

std::vector<Case> Cases() {
    std::vector<Case> all;
    for (Algorithm a : {Algorithm::Des, Algorithm::DesEde, Algorithm::DesEde3}) {
        for (Padding p : {Padding::Pkcs7, Padding::None, Padding::Zero, Padding::Iso7816}) all.push_back({a, Mode::Cbc, p});
        for (Mode m : {Mode::Cfb64, Mode::Cfb8, Mode::Ofb}) {
            all.push_back({a, m, Padding::None});
            all.push_back({a, m, Padding::Pkcs7});
        }
    }
    all.push_back({Algorithm::Desx, Mode::Cbc, Padding::Pkcs7});  // OpenSSL's one DESX mode
    return all;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = Des::Name(Des::CipherSpec{info.param.algorithm, info.param.mode}) + "_" +
                       std::string(Des::Name(info.param.padding));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

constexpr std::uint8_t kCanary = 0xA5;

Bytes Tail(const Bytes& bytes, std::size_t from) { return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()}; }
Bytes Head(const Bytes& bytes, std::size_t n) { return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)}; }
Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class IvPrefix : public testing::TestWithParam<Case> {
protected:
    Des::CipherSpec Spec() const { return {GetParam().algorithm, GetParam().mode}; }
    Padding Pad() const { return GetParam().padding; }
    bool Stream() const { return GetParam().mode != Mode::Cbc && Pad() == Padding::None; }

    Des::Cipher Make(Direction d) const { return Des::Cipher::WithIvPrefix(Spec(), d, Pad(), key_); }

    std::vector<std::size_t> Lengths() const {
        std::vector<std::size_t> taken;
        for (std::size_t n : {0, 1, 7, 8, 9, 16, 4096 + 3})
            if (!(GetParam().mode == Mode::Cbc && Pad() == Padding::None && n % 8 != 0)) taken.push_back(n);
        return taken;
    }

    // Zero padding cannot carry a message that ends in a zero byte.
    Bytes Message(std::size_t n, std::uint64_t seed) const {
        Bytes m = ApiTest::RandomBytes(seed, n);
        if (Pad() == Padding::Zero && n > 0 && m.back() == 0) m.back() = 1;
        return m;
    }

    // What libcrypto writes for `message` under `iv`, the padding written by hand.
    Bytes Theirs(const Bytes& iv, const Bytes& message) const {
        return ApiTest::OpenSsl(Spec(), Direction::Encrypt, key_, iv, ApiTest::PadByHand(Stream() ? Padding::None : Pad(), message));
    }

    // `in` through `c` in pieces: the first ones short (so that the IV arrives split), then at
    // random; each into an output of exactly the size announced, with a canary behind it.
    static Bytes InPieces(Des::Cipher& c, const Bytes& in, std::mt19937_64& rng) {
        Bytes all;
        std::size_t at = 0;
        for (int piece = 0;; ++piece) {
            const bool last = at == in.size() || rng() % 5 == 0;
            const std::size_t most = piece < 3 ? 3 : 40;
            const std::size_t n = last ? in.size() - at : 1 + rng() % std::min<std::size_t>(in.size() - at, most);
            const Des::ByteView view(in.data() + at, n);
            const std::size_t room = last ? c.FinishSize(n) : c.UpdateSize(n);
            Bytes out(room + 8, kCanary);
            const std::size_t wrote = last ? c.Finish(view, Des::MutableByteView(out.data(), room))
                                           : c.Update(view, Des::MutableByteView(out.data(), room));
            if (!last) {
                EXPECT_EQ(wrote, room);
            }
            EXPECT_LE(wrote, room);
            for (std::size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], kCanary) << "byte " << i - room << " past the room";
            all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(wrote));
            at += n;
            if (last) return all;
        }
    }

    void SetUp() override {
        key_ = ApiTest::RandomBytes(300 + static_cast<std::uint64_t>(GetParam().algorithm), Des::KeyLength(GetParam().algorithm));
    }

    Bytes key_;
};

TEST_P(IvPrefix, WrittenMessageIsItsIvThenLibcryptosCiphertextUnderIt) {
    std::mt19937_64 rng(11);
    for (std::size_t n : Lengths()) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes message = Message(n, n + 5);
        Des::Cipher enc = Make(Direction::Encrypt);
        const std::size_t announced = enc.FinishSize(n);
        const Bytes whole = ApiTest::AsBytes(enc.Finish(message));
        ASSERT_GE(whole.size(), Des::kIvSize);
        EXPECT_EQ(whole.size(), announced);
        EXPECT_EQ(Tail(whole, 8), Theirs(Head(whole, 8), message));

        // In pieces: the same layout, under another fresh IV.
        Des::Cipher pieces = Make(Direction::Encrypt);
        const Bytes split = InPieces(pieces, message, rng);
        ASSERT_GE(split.size(), Des::kIvSize);
        EXPECT_EQ(Tail(split, 8), Theirs(Head(split, 8), message));

        // In place: the message at the front of a buffer that holds the result.
        Bytes buffer(announced);
        std::copy(message.begin(), message.end(), buffer.begin());
        Des::Cipher in_place = Make(Direction::Encrypt);
        ASSERT_EQ(in_place.Finish(Des::ByteView(buffer.data(), n), buffer), announced);
        EXPECT_EQ(Tail(buffer, 8), Theirs(Head(buffer, 8), message));
    }
}

TEST_P(IvPrefix, ReadsLibcryptosCiphertextWithItsIvInFront) {
    std::mt19937_64 rng(12);
    for (std::size_t n : Lengths()) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes message = Message(n, n + 9);
        const Bytes iv = ApiTest::RandomBytes(n + 77, 8);
        const Bytes framed = Joined(iv, Theirs(iv, message));
        EXPECT_EQ(ApiTest::AsBytes(Make(Direction::Decrypt).Finish(framed)), message);
        for (int round = 0; round < 3; ++round) {
            Des::Cipher dec = Make(Direction::Decrypt);
            EXPECT_EQ(InPieces(dec, framed, rng), message);
        }
        // In place: the plaintext lands at the front of the buffer that held the message.
        Bytes buffer = framed;
        Des::Cipher in_place = Make(Direction::Decrypt);
        const std::size_t wrote = in_place.Finish(buffer, buffer);
        EXPECT_EQ(Head(buffer, wrote), message);
        // One object, message after message: Restart waits for the next one's IV.
        const Bytes other_iv = ApiTest::RandomBytes(n + 78, 8);
        Des::Cipher again = Make(Direction::Decrypt);
        EXPECT_EQ(ApiTest::AsBytes(again.Finish(framed)), message);
        again.Restart();
        EXPECT_EQ(ApiTest::AsBytes(again.Finish(Joined(other_iv, Theirs(other_iv, message)))), message);
    }
}

INSTANTIATE_TEST_SUITE_P(Api, IvPrefix, testing::ValuesIn(Cases()), CaseName);

// Every message its own IV: new objects and Restart each draw one, and RandomIv too.
TEST(IvPrefixRandom, EveryMessageGetsAFreshIv) {
    const Bytes key = ApiTest::RandomBytes(5, 24);
    const Bytes message = ApiTest::RandomBytes(6, 20);
    std::set<std::uint64_t> ivs;
    const auto value = [](const std::uint8_t* iv) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | iv[i];
        return v;
    };
    Des::Cipher enc = Des::Cipher::WithIvPrefix("des-ede3-cbc", Direction::Encrypt, Padding::Pkcs7, key);
    for (int i = 0; i < 4; ++i) {
        const Bytes a = ApiTest::AsBytes(enc.Finish(message));
        ivs.insert(value(a.data()));
        enc.Restart();
        const Bytes b = ApiTest::AsBytes(Des::Cipher::WithIvPrefix("des-ede3-cbc", Direction::Encrypt, Padding::Pkcs7, key).Finish(message));
        ivs.insert(value(b.data()));
        const auto drawn = Des::RandomIv();
        ivs.insert(value(drawn.data()));
    }
    EXPECT_EQ(ivs.size(), 12u);  // 8 random bytes each: a repeat once in 2^58 runs
}

// The rules of the IV in front, each a refusal with its code.
TEST(IvPrefixRules, RefusalsAndWhatTheyLeave) {
    const Bytes key = ApiTest::RandomBytes(21, 8);
    const Bytes iv = ApiTest::RandomBytes(22, 8);
    const Bytes message = ApiTest::RandomBytes(23, 13);
    const Bytes framed = Joined(iv, ApiTest::OpenSsl({Algorithm::Des, Mode::Cbc}, Direction::Encrypt, key, iv,
                                                     ApiTest::PadByHand(Padding::Pkcs7, message)));
    const auto code_of = [](auto&& call) {
        try {
            call();
        } catch (const Des::Error& error) {
            return static_cast<int>(error.code());
        }
        return -1;
    };
    const auto dec = [&] { return Des::Cipher::WithIvPrefix("des-cbc", Direction::Decrypt, Padding::Pkcs7, key); };

    // ECB has no IV to put in front, under every cipher and either direction.
    for (const char* name : {"des-ecb", "des-ede-ecb", "des-ede3-ecb", "desx-ecb"})
        for (Direction d : {Direction::Encrypt, Direction::Decrypt})
            EXPECT_EQ(code_of([&] { (void)Des::Cipher::WithIvPrefix(name, d, Padding::Pkcs7, Bytes(Des::KeyLength(Des::CipherNamed(name).algorithm))); }),
                      static_cast<int>(ErrorCode::IvLength))
                << name;
    // The constructor's own rules still hold.
    EXPECT_EQ(code_of([&] { (void)Des::Cipher::WithIvPrefix("des-ede3-cbc", Direction::Encrypt, Padding::Pkcs7, key); }),
              static_cast<int>(ErrorCode::KeyLength));
    // Restart takes no IV: the message brings it, or a fresh one is drawn.
    for (Direction d : {Direction::Encrypt, Direction::Decrypt}) {
        Des::Cipher c = Des::Cipher::WithIvPrefix("des-cfb8", d, Padding::None, key);
        EXPECT_EQ(code_of([&] { c.Restart(iv); }), static_cast<int>(ErrorCode::IvLength));
    }

    // Shorter than the IV, whole or in pieces: MissingIv, nothing written, the object still open.
    for (std::size_t n = 0; n < 8; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        Des::Cipher c = dec();
        Bytes out(16, kCanary);
        EXPECT_EQ(code_of([&] { (void)c.Finish(Des::ByteView(framed.data(), n), out); }), static_cast<int>(ErrorCode::MissingIv));
        EXPECT_EQ(out, Bytes(16, kCanary));
        EXPECT_EQ(ApiTest::AsBytes(c.Finish(framed)), message);  // open: the whole message now reads
    }
    {
        Des::Cipher c = dec();
        EXPECT_EQ(c.Update(Des::ByteView(framed.data(), 3)).size(), 0u);
        EXPECT_EQ(code_of([&] { (void)c.Finish(Des::ByteView(framed.data() + 3, 2)); }), static_cast<int>(ErrorCode::MissingIv));
        EXPECT_EQ(ApiTest::AsBytes(c.Finish(Tail(framed, 3))), message);
    }
    // Stream modes and the empty ciphertext: the IV alone is the empty message; under a padding
    // that adds a block it is too short, and the IV it took is given back with the refusal.
    EXPECT_TRUE(Des::Cipher::WithIvPrefix("des-ofb", Direction::Decrypt, Padding::None, key).Finish(iv).empty());
    EXPECT_TRUE(Des::Cipher::WithIvPrefix("des-cbc", Direction::Decrypt, Padding::Zero, key).Finish(iv).empty());
    {
        Des::Cipher c = dec();
        EXPECT_EQ(code_of([&] { (void)c.Finish(iv); }), static_cast<int>(ErrorCode::NotWholeBlocks));
        EXPECT_EQ(code_of([&] { (void)c.Finish(Head(framed, framed.size() - 3)); }), static_cast<int>(ErrorCode::NotWholeBlocks));
        EXPECT_EQ(ApiTest::AsBytes(c.Finish(framed)), message);
    }
    // A wrong key: BadPadding, and the object finished.
    {
        Des::Cipher c = Des::Cipher::WithIvPrefix("des-cbc", Direction::Decrypt, Padding::Pkcs7, ApiTest::RandomBytes(24, 8));
        EXPECT_EQ(code_of([&] { (void)c.Finish(framed); }), static_cast<int>(ErrorCode::BadPadding));
        EXPECT_EQ(code_of([&] { (void)c.Finish(framed); }), static_cast<int>(ErrorCode::Finished));
    }

    // The IV's 8 bytes count in the sizes: an output one byte short of them is refused.
    {
        Des::Cipher c = Des::Cipher::WithIvPrefix("des-cbc", Direction::Encrypt, Padding::Pkcs7, key);
        EXPECT_EQ(c.FinishSize(13), 8u + 16u);
        EXPECT_EQ(c.UpdateSize(13), 8u + 8u);
        Bytes out(8 + 16 - 1, kCanary);
        EXPECT_EQ(code_of([&] { (void)c.Finish(message, out); }), static_cast<int>(ErrorCode::OutputTooSmall));
        EXPECT_EQ(out, Bytes(8 + 16 - 1, kCanary));
        // Only the first call writes the IV: an empty Update does, and the rest has none.
        Bytes first(8);
        EXPECT_EQ(c.Update({}, first), 8u);
        EXPECT_EQ(c.FinishSize(13), 16u);
        const Bytes rest = ApiTest::AsBytes(c.Finish(message));
        EXPECT_EQ(rest, ApiTest::OpenSsl({Algorithm::Des, Mode::Cbc}, Direction::Encrypt, key, first,
                                         ApiTest::PadByHand(Padding::Pkcs7, message)));
    }
    {
        Des::Cipher c = Des::Cipher::WithIvPrefix("des-cfb", Direction::Encrypt, Padding::None, key);
        const std::size_t most = std::numeric_limits<std::size_t>::max();
        EXPECT_EQ(code_of([&] { (void)c.UpdateSize(most); }), static_cast<int>(ErrorCode::TooLong));
        EXPECT_EQ(code_of([&] { (void)c.FinishSize(most - 7); }), static_cast<int>(ErrorCode::TooLong));
        EXPECT_EQ(c.FinishSize(most - 8), most);
        Des::Cipher d = Des::Cipher::WithIvPrefix("des-cfb", Direction::Decrypt, Padding::None, key);
        EXPECT_EQ(d.UpdateSize(most), most - 8);
        EXPECT_EQ(d.FinishSize(5), 0u);
    }
}

}  // namespace
