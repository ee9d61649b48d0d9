// SPDX-License-Identifier: MIT
// CipherBatch and MacBatch: every message of a batch against OpenSSL's libcrypto alone and
// against Cipher and Mac alone, with lengths mixed so that lanes end, are refilled and idle, and
// enough messages for a full batch of the widest engine; one key and a key per message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "des/cipher.h"
#include "tests/api/openssl_oracle.h"
#include "tests/support.h"

namespace {

using ApiTest::Bytes;
using ApiTest::OpenSsl;
using ApiTest::PadByHand;
using Des::Algorithm;
using Des::Direction;
using Des::Mode;
using Des::Padding;

// A batch of messages, each with its IV and key: of mixed lengths, or message i of lengths[i % n]
// bytes.
struct Batch {
    std::vector<Bytes> messages, ivs, keys;
    std::vector<Des::ByteView> message_views, iv_views, key_views;

    Batch(std::size_t count, std::size_t key_length, std::uint64_t seed, bool whole_blocks = false,
          const std::vector<std::size_t>& lengths = {}) {
        // The lengths that end a lane early, late, inside a block and at once; a long one keeps
        // its lane busy after the others have run dry.
        static const std::size_t kLengths[] = {0, 1, 7, 8, 9, 4097, 16, 63, 64, 200, 24, 4096, 3, 511};
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t n = lengths.empty() ? kLengths[i % std::size(kLengths)] + (i / std::size(kLengths)) % 3
                                            : lengths[i % lengths.size()];
            if (whole_blocks) n = n / 8 * 8;
            messages.push_back(ApiTest::RandomBytes(seed + 3 * i, n));
            ivs.push_back(ApiTest::RandomBytes(seed + 3 * i + 1, 8));
            keys.push_back(ApiTest::RandomBytes(seed + 3 * i + 2, key_length));
        }
        for (std::size_t i = 0; i < count; ++i) {
            message_views.emplace_back(messages[i]);
            iv_views.emplace_back(ivs[i]);
            key_views.emplace_back(keys[i]);
        }
    }
};

// Enough messages to fill a 512-lane batch and refill its lanes, and few enough for a batch run
// entirely on the scalar engine.
const std::size_t kCounts[] = {700, 5};

struct SerialCase {
    Algorithm algorithm;
    Mode mode;
    Direction direction;
    Padding padding;
};

TEST(CipherBatch, EachMessageAsOpenSslAndCipherAlone) {
    const SerialCase cases[] = {
        {Algorithm::Des, Mode::Cbc, Direction::Encrypt, Padding::Pkcs7},
        {Algorithm::Des, Mode::Cbc, Direction::Encrypt, Padding::None},
        {Algorithm::DesEde3, Mode::Cbc, Direction::Encrypt, Padding::Iso7816},
        {Algorithm::DesEde, Mode::Cbc, Direction::Encrypt, Padding::Pkcs7},
        {Algorithm::Des, Mode::Cfb64, Direction::Encrypt, Padding::None},
        {Algorithm::DesEde3, Mode::Cfb64, Direction::Encrypt, Padding::Pkcs7},
        {Algorithm::Des, Mode::Cfb8, Direction::Encrypt, Padding::None},
        {Algorithm::DesEde, Mode::Cfb8, Direction::Encrypt, Padding::None},
        {Algorithm::Des, Mode::Ofb, Direction::Encrypt, Padding::None},
        {Algorithm::Des, Mode::Ofb, Direction::Decrypt, Padding::None},
        {Algorithm::DesEde3, Mode::Ofb, Direction::Encrypt, Padding::X923},
        // OpenSSL has DESX in CBC only; the batch runs it on the scalar engine.
        {Algorithm::Desx, Mode::Cbc, Direction::Encrypt, Padding::Pkcs7},
        {Algorithm::Desx, Mode::Cbc, Direction::Encrypt, Padding::None},
    };
    for (const SerialCase& c : cases) {
        for (const std::size_t count : kCounts) {
            for (const bool per_message : {false, true}) {
                const Des::CipherSpec spec{c.algorithm, c.mode};
                SCOPED_TRACE(Des::Name(spec) + " " + std::string(Des::Name(c.padding)) + " x" + std::to_string(count) +
                             (per_message ? ", a key per message" : ", one key"));
                const bool whole = c.padding == Padding::None && c.mode == Mode::Cbc;
                Batch b(count, Des::KeyLength(c.algorithm), 1000 * count + static_cast<std::uint64_t>(c.mode), whole);
                // One key: the first message's for all.
                std::vector<std::vector<std::uint8_t>> got;
                if (per_message) {
                    got = Des::CipherBatch::KeyPerMessage(c.algorithm, c.mode, c.direction, c.padding)
                              .Run(b.message_views, b.iv_views, b.key_views);
                } else {
                    got = Des::CipherBatch(c.algorithm, c.mode, c.direction, c.padding, b.keys[0])
                              .Run(b.message_views, b.iv_views);
                }
                ASSERT_EQ(got.size(), count);
                for (std::size_t i = 0; i < count; ++i) {
                    const Bytes& key = per_message ? b.keys[i] : b.keys[0];
                    const bool stream = c.padding == Padding::None;
                    const Bytes expected =
                        OpenSsl(spec, c.direction, key, b.ivs[i], stream ? b.messages[i] : PadByHand(c.padding, b.messages[i]));
                    Des::Cipher alone(spec, c.direction, c.padding, key, b.ivs[i]);
                    ASSERT_EQ(got[i], expected) << "message " << i << " of " << b.messages[i].size() << " bytes";
                    ASSERT_EQ(got[i], ApiTest::AsBytes(alone.Finish(b.messages[i]))) << "message " << i;
                }
            }
        }
    }
}

// The modes that run a message at a time: the same bytes as Cipher, and decryption back.
TEST(CipherBatch, OtherModesAndDirectionsAsCipherAlone) {
    const SerialCase cases[] = {
        {Algorithm::Des, Mode::Ecb, Direction::Encrypt, Padding::Pkcs7},
        {Algorithm::DesEde3, Mode::Cbc, Direction::Decrypt, Padding::Pkcs7},
        {Algorithm::Des, Mode::Cfb64, Direction::Decrypt, Padding::None},
        {Algorithm::DesEde, Mode::Cfb8, Direction::Decrypt, Padding::None},
    };
    for (const SerialCase& c : cases) {
        const Des::CipherSpec spec{c.algorithm, c.mode};
        SCOPED_TRACE(Des::Name(spec));
        Batch b(60, Des::KeyLength(c.algorithm), 77);
        if (c.mode == Mode::Ecb) b.iv_views.clear();
        std::vector<Bytes> input = b.messages;
        if (c.direction == Direction::Decrypt && c.padding != Padding::None) {
            // Ciphertexts to decipher: each message enciphered alone.
            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] = ApiTest::AsBytes(Des::Cipher(spec, Direction::Encrypt, c.padding, b.keys[i], b.ivs[i]).Finish(b.messages[i]));
        }
        std::vector<Des::ByteView> views(input.begin(), input.end());
        const auto got = Des::CipherBatch::KeyPerMessage(c.algorithm, c.mode, c.direction, c.padding)
                             .Run(views, b.iv_views, b.key_views);
        for (std::size_t i = 0; i < input.size(); ++i) {
            Des::Cipher alone(spec, c.direction, c.padding, b.keys[i], c.mode == Mode::Ecb ? Bytes{} : b.ivs[i]);
            ASSERT_EQ(got[i], ApiTest::AsBytes(alone.Finish(input[i]))) << "message " << i;
            if (c.direction == Direction::Decrypt && c.padding != Padding::None) {
                EXPECT_EQ(got[i], b.messages[i]);
            }
        }
    }
}

// A batch fails before it writes: an IV, a key or an output of one message out of rule leaves
// every output as it was, and the error names the message.
TEST(CipherBatch, ABrokenRuleWritesNothing) {
    Batch b(40, 8, 5, true);
    std::vector<Bytes> outs(40, Bytes(5000, 0xA5));
    const auto run = [&](std::size_t bad, auto&& spoil) {
        std::vector<Des::BatchMessage> messages;
        for (std::size_t i = 0; i < 40; ++i) messages.push_back({b.messages[i], b.ivs[i], outs[i], b.keys[i]});
        spoil(messages[bad]);
        try {
            Des::CipherBatch::KeyPerMessage(Algorithm::Des, Mode::Cbc, Direction::Encrypt, Padding::Pkcs7).Run(messages);
            ADD_FAILURE() << "no error";
            return Des::ErrorCode::Finished;
        } catch (const Des::Error& e) {
            EXPECT_NE(std::string(e.what()).find("message " + std::to_string(bad)), std::string::npos) << e.what();
            for (const Bytes& o : outs) EXPECT_EQ(o, Bytes(5000, 0xA5));
            return e.code();
        }
    };
    const Bytes short_key(7, 1), long_iv(9, 2);
    EXPECT_EQ(run(39, [&](Des::BatchMessage& m) { m.key = short_key; }), Des::ErrorCode::KeyLength);
    EXPECT_EQ(run(17, [&](Des::BatchMessage& m) { m.iv = long_iv; }), Des::ErrorCode::IvLength);
    EXPECT_EQ(run(3, [&](Des::BatchMessage& m) { m.iv = {}; }), Des::ErrorCode::MissingIv);
    EXPECT_EQ(run(20, [&](Des::BatchMessage& m) { m.out = Des::MutableByteView(outs[20].data(), m.in.size()); }),
              Des::ErrorCode::OutputTooSmall);
}

// Decryption with a checked padding: every message is deciphered, and BadPadding names the first
// that fails; its last block is not written.
TEST(CipherBatch, BadPaddingComesAfterEveryMessage) {
    Batch b(30, 24, 9);
    std::vector<Bytes> ct;
    for (std::size_t i = 0; i < 30; ++i)
        ct.push_back(ApiTest::AsBytes(
            Des::Cipher(Algorithm::DesEde3, Mode::Cbc, Direction::Encrypt, Padding::Pkcs7, b.keys[i], b.ivs[i])
                .Finish(b.messages[i])));
    ct[12].back() ^= 0xFF;  // the last padding byte out of range
    std::vector<Bytes> outs;
    std::vector<Des::BatchMessage> messages;
    for (std::size_t i = 0; i < 30; ++i) outs.emplace_back(ct[i].size(), 0x5A);
    for (std::size_t i = 0; i < 30; ++i) messages.push_back({ct[i], b.ivs[i], outs[i], b.keys[i]});
    try {
        Des::CipherBatch::KeyPerMessage(Algorithm::DesEde3, Mode::Cbc, Direction::Decrypt, Padding::Pkcs7).Run(messages);
        FAIL() << "no error";
    } catch (const Des::Error& e) {
        EXPECT_EQ(e.code(), Des::ErrorCode::BadPadding);
        EXPECT_NE(std::string(e.what()).find("message 12"), std::string::npos) << e.what();
    }
    for (std::size_t i = 0; i < 30; ++i) {
        if (i == 12) {
            EXPECT_EQ(Bytes(outs[i].end() - 8, outs[i].end()), Bytes(8, 0x5A));
            continue;
        }
        EXPECT_EQ(Bytes(outs[i].begin(), outs[i].begin() + static_cast<std::ptrdiff_t>(messages[i].written)), b.messages[i]);
    }
}

// In place, and with the output overlapping the input a few bytes on.
TEST(CipherBatch, OutputOverItsInput) {
    Batch b(64, 8, 21, true);
    const auto expected = Des::CipherBatch::KeyPerMessage(Algorithm::Des, Mode::Cbc, Direction::Encrypt, Padding::None)
                              .Run(b.message_views, b.iv_views, b.key_views);
    for (const std::size_t shift : {0, 3}) {
        std::vector<Bytes> buffers;
        std::vector<Des::BatchMessage> messages;
        for (std::size_t i = 0; i < 64; ++i) {
            Bytes buffer(b.messages[i].size() + 3);
            std::copy(b.messages[i].begin(), b.messages[i].end(), buffer.begin() + 3);
            buffers.push_back(std::move(buffer));
        }
        for (std::size_t i = 0; i < 64; ++i) {
            const std::size_t n = b.messages[i].size();
            messages.push_back({Des::ByteView(buffers[i].data() + 3, n), b.ivs[i],
                                Des::MutableByteView(buffers[i].data() + 3 - shift, n), b.keys[i]});
        }
        Des::CipherBatch::KeyPerMessage(Algorithm::Des, Mode::Cbc, Direction::Encrypt, Padding::None).Run(messages);
        for (std::size_t i = 0; i < 64; ++i)
            EXPECT_EQ(Bytes(buffers[i].begin() + 3 - static_cast<std::ptrdiff_t>(shift),
                            buffers[i].begin() + 3 - static_cast<std::ptrdiff_t>(shift) + static_cast<std::ptrdiff_t>(b.messages[i].size())),
                      expected[i])
                << "shift " << shift << ", message " << i;
    }
}

// --- MACs -------------------------------------------------------------------------------------------

// The MAC by OpenSSL: the last block of CBC over the padded message, and for the retail MAC the
// output transformation through ECB (decipher with K', encipher with K).
Bytes MacByOpenSsl(bool retail, Algorithm algorithm, Padding padding, const Bytes& key, const Bytes& message) {
    Bytes padded = PadByHand(padding, message);
    if (padded.empty()) padded.assign(8, 0);  // method 1: an empty message is one zero block
    const Bytes k = retail ? Bytes(key.begin(), key.begin() + 8) : key;
    const Bytes ct = OpenSsl({retail ? Algorithm::Des : algorithm, Mode::Cbc}, Direction::Encrypt, k, Bytes(8, 0), padded);
    Bytes mac(ct.end() - 8, ct.end());
    if (retail) {
        mac = OpenSsl({Algorithm::Des, Mode::Ecb}, Direction::Decrypt, Bytes(key.begin() + 8, key.end()), {}, mac);
        mac = OpenSsl({Algorithm::Des, Mode::Ecb}, Direction::Encrypt, k, {}, mac);
    }
    return mac;
}

TEST(MacBatch, EachMessageAsOpenSslAndMacAlone) {
    struct Case {
        bool retail;
        Algorithm algorithm;
        Padding padding;
    };
    const Case cases[] = {
        {false, Algorithm::Des, Padding::Zero},      {false, Algorithm::DesEde3, Padding::Iso7816},
        {false, Algorithm::DesEde, Padding::Pkcs7},  {true, Algorithm::Des, Padding::Zero},
        {true, Algorithm::Des, Padding::Iso7816},
    };
    // Mixed lengths and few messages (kCounts); one length for all, so that every lane ends at
    // once (the chains then stay in bit slices between steps), with a last few messages left for the
    // scalar engine; and two lengths.
    struct Shape {
        std::size_t count;
        std::vector<std::size_t> lengths;
    };
    const Shape shapes[] = {{kCounts[0], {}}, {kCounts[1], {}}, {700, {40}}, {520, {40}}, {600, {4096, 1000}}};
    for (const Case& c : cases) {
        for (const Shape& shape : shapes) {
            const std::size_t count = shape.count;
            for (const bool per_message : {false, true}) {
                SCOPED_TRACE(std::string(c.retail ? "retail " : "CBC-MAC ") + std::string(Des::Name(c.algorithm)) + " " +
                             std::string(Des::Name(c.padding)) + " x" + std::to_string(count) +
                             (shape.lengths.empty() ? ", mixed lengths" : ", lengths " + testing::PrintToString(shape.lengths)) +
                             (per_message ? ", a key per message" : ", one key"));
                const std::size_t key_length = c.retail ? 16 : Des::KeyLength(c.algorithm);
                Batch b(count, key_length, 31 * count + key_length, false, shape.lengths);
                Des::MacBatch batch =
                    per_message ? (c.retail ? Des::MacBatch::RetailKeyPerMessage(c.padding)
                                            : Des::MacBatch::CbcMacKeyPerMessage(c.algorithm, c.padding))
                                : (c.retail ? Des::MacBatch::Retail(c.padding, b.keys[0])
                                            : Des::MacBatch::CbcMac(c.algorithm, c.padding, b.keys[0]));
                const auto got = per_message ? batch.Compute(b.message_views, b.key_views) : batch.Compute(b.message_views);
                ASSERT_EQ(got.size(), count);
                for (std::size_t i = 0; i < count; ++i) {
                    const Bytes& key = per_message ? b.keys[i] : b.keys[0];
                    Des::Mac alone = c.retail ? Des::Mac::Retail(c.padding, key) : Des::Mac::CbcMac(c.algorithm, c.padding, key);
                    alone.Update(b.messages[i]);
                    ASSERT_EQ(got[i], MacByOpenSsl(c.retail, c.algorithm, c.padding, key, b.messages[i])) << "message " << i;
                    ASSERT_EQ(got[i], alone.Finish()) << "message " << i;
                }
            }
        }
    }
}

TEST(MacBatch, PublishedExampleAndCutMacs) {
    // ISO/IEC 9797-1 Annex B, MAC algorithm 3, padding method 1: the same message in every lane.
    const Bytes key = TestSupport::FromHex("0123456789abcdeffedcba9876543210");
    const std::string text = "Now is the time for all ";
    std::vector<Des::ByteView> messages(100, Des::ByteView(text));
    const auto full = Des::MacBatch::Retail(Padding::Zero, key).Compute(messages);
    const auto cut = Des::MacBatch::Retail(Padding::Zero, key).Compute(messages, {}, 30);
    Bytes flat(4 * messages.size(), 0xFF);
    Des::MacBatch::Retail(Padding::Zero, key).Compute(messages, {}, flat, 30);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(TestSupport::ToHex(full[i]), "a1c72e74ea3fa9b6");
        EXPECT_EQ(TestSupport::ToHex(cut[i]), "a1c72e74");  // 30 bits: the low two bits of the last byte cleared
        EXPECT_EQ(TestSupport::ToHex(Bytes(flat.begin() + 4 * static_cast<std::ptrdiff_t>(i),
                                           flat.begin() + 4 * static_cast<std::ptrdiff_t>(i + 1))),
                  "a1c72e74");
    }
}

TEST(MacBatch, ABrokenRuleIsAnError) {
    const Bytes key(8, 1), odd(13, 2), empty;
    const std::vector<Des::ByteView> messages{Des::ByteView(key), Des::ByteView(odd)};
    const auto code = [](auto&& f) {
        try {
            f();
        } catch (const Des::Error& e) {
            return e.code();
        }
        return Des::ErrorCode::Finished;
    };
    EXPECT_EQ(code([&] { (void)Des::MacBatch::CbcMac(Algorithm::Des, Padding::None, key).Compute(messages); }),
              Des::ErrorCode::NotWholeBlocks);
    EXPECT_EQ(code([&] { (void)Des::MacBatch::CbcMac(Algorithm::Des, Padding::X923, key); }), Des::ErrorCode::Unsupported);
    EXPECT_EQ(code([&] { (void)Des::MacBatch::CbcMacKeyPerMessage(Algorithm::Des, Padding::Zero).Compute(messages, {}); }),
              Des::ErrorCode::KeyLength);
    const std::vector<Des::ByteView> keys{Des::ByteView(key), Des::ByteView(odd)};
    EXPECT_EQ(code([&] { (void)Des::MacBatch::CbcMacKeyPerMessage(Algorithm::Des, Padding::Zero).Compute(messages, keys); }),
              Des::ErrorCode::KeyLength);
    EXPECT_EQ(code([&] { (void)Des::MacBatch::Retail(Padding::Zero, Bytes(16, 1)).Compute(messages, {}, 65); }),
              Des::ErrorCode::Unsupported);
    Bytes tags(15);
    EXPECT_EQ(code([&] { Des::MacBatch::CbcMac(Algorithm::Des, Padding::Zero, key).Compute(messages, {}, tags); }),
              Des::ErrorCode::OutputTooSmall);
    EXPECT_EQ(tags, Bytes(15, 0));
}

}  // namespace
