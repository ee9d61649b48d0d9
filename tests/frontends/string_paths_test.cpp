// SPDX-License-Identifier: MIT
// The string front-ends cipher straight between the caller's strings: every way in (separate
// strings, one string as input and output; an output that is empty, short, or already large
// enough) must give OpenSSL's bytes, leave every field as the bit-by-bit model does after the
// same blocks, keep an output allocation that is large enough, and change nothing on failure.
// Part of the core suite, so that it runs once per engine path.
#include <gtest/gtest.h>

#include "tests/frontends/oracle.h"
#include "tests/reference_state.h"

namespace {

using namespace Des;
using namespace FrontEndTest;
using namespace TestSupport;

// What the output string holds before the call.
enum class Out { Empty, ShortJunk, RoomyJunk, SameAsInput, SameWithRoom };

std::string OutBefore(Out kind, const std::string& in) {
    switch (kind) {
    case Out::Empty: return {};
    case Out::ShortJunk: return std::string(40, 'j');
    case Out::RoomyJunk: {
        std::string s(3, 'j');
        s.reserve(in.size() + 64);
        return s;
    }
    case Out::SameAsInput: return in;
    case Out::SameWithRoom: {
        std::string s = in;
        s.reserve(in.size() + 64);
        return s;
    }
    }
    return {};
}

// Runs one string call as `kind` says; returns the result, with `out` the output. Checks that an
// output whose capacity was enough kept its allocation.
int Call(TDES& des, bool decrypt, const std::string& in, Out kind, std::string& out, std::size_t needed) {
    out = OutBefore(kind, in);
    const bool roomy = out.capacity() >= needed;
    const char* before = out.data();
    const bool same = kind == Out::SameAsInput || kind == Out::SameWithRoom;
    const int result = decrypt ? (same ? des.DecryptString(out, out) : des.DecryptString(in, out))
                               : (same ? des.EncryptString(out, out) : des.EncryptString(in, out));
    if (roomy && des.StringMode() == smNormal) {
        EXPECT_EQ(static_cast<const void*>(out.data()), before) << "allocation not kept";
    }
    return result;
}

void Steps(RefModel::Model& model, const Bytes& data, bool decrypt) {
    for (std::size_t i = 0; i < data.size(); i += 8) {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i), 8, model.block.begin());
        decrypt ? model.DecryptStep() : model.EncryptStep();
    }
}

TEST(StringPaths, EveryWayInMatchesOpenSslAndTheModel) {
    std::mt19937_64 rng(1515);
    // Around the widest bitsliced batch (512 blocks), past it with a scalar tail, and over
    // several of the 2048-block chunks through which a new output is written.
    const std::size_t lengths[] = {0, 5, 8, 13, 4095, 4096, 4104, 8 * 1031 + 3, 8 * 4100 + 3};
    const Out kinds[] = {Out::Empty, Out::ShortJunk, Out::RoomyJunk, Out::SameAsInput, Out::SameWithRoom};
    for (const TCipherMode mode : kModes) {
        for (const TStringMode sm : {smNormal, smEncode}) {
            for (const std::size_t n : lengths) {
                for (const Out kind : kinds) {
                    SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " string mode " << int(sm) << " length "
                                                    << n << " output kind " << int(kind));
                    const Bytes plain = RandomBytes(rng, n);
                    const Bytes padded = Pkcs7Pad(plain);
                    const Bytes cipher = OpenSsl(mode).Encrypt(padded);

                    TDES des;
                    Prepare(des, mode, sm);
                    RefModel::Model model;
                    model.SetKey(kKey);
                    model.LoadIV(kIV);
                    model.mode = ModelMode(mode);
                    // One block first, so that fields the strings leave untouched would show.
                    TBlock warmup = RandomBlock(rng), scratch{};
                    des.EncryptBlock(warmup, scratch);
                    model.block = warmup;
                    model.EncryptStep();
                    des.LoadIVByte(kIV, 8);
                    model.LoadIV(kIV);

                    std::string out;
                    ASSERT_EQ(Call(des, false, AsString(plain), kind, out, padded.size()), OK);
                    const std::string raw = sm == smNormal ? out : des.DecodeString(out);
                    ASSERT_EQ(AsBytes(raw), cipher);
                    Steps(model, padded, false);
                    ExpectSameState(des, model);

                    const std::string sent = out;
                    des.LoadIVByte(kIV, 8);
                    model.LoadIV(kIV);
                    ASSERT_EQ(Call(des, true, sent, kind, out, cipher.size()), OK);
                    EXPECT_EQ(AsBytes(out), plain);
                    Steps(model, cipher, true);
                    ExpectSameState(des, model);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// A failed call leaves the output, in place or not, short or allocated, and the chain alone.
TEST(StringPaths, FailuresLeaveEveryOutputAndTheChainAlone) {
    struct Case {
        const char* what;
        bool key, iv;
        TStringMode sm;
        bool decrypt;
        std::string input;
        int expected;
    };
    const Case cases[] = {
        {"encrypt without key", false, true, smNormal, false, std::string(5000, 'p'), KEY_NOT_SET},
        {"encrypt without iv", true, false, smEncode, false, std::string(5000, 'p'), IV_NOT_SET},
        {"decrypt without key", false, true, smNormal, true, std::string(4096, 'c'), KEY_NOT_SET},
        {"decrypt without iv", true, false, smNormal, true, std::string(4096, 'c'), IV_NOT_SET},
        {"raw ciphertext not whole blocks", true, true, smNormal, true, std::string(4097, 'c'), BAD_CIPHERTEXT},
        {"short raw ciphertext", true, true, smNormal, true, std::string(3, 'c'), BAD_CIPHERTEXT},
        {"text that decodes to 7 bytes", true, true, smEncode, true, "MK7XMK7XMK", BAD_CIPHERTEXT},
    };
    for (const Case& c : cases) {
        for (const bool same : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (same ? ", one string" : ", two strings"));
            TDES des;
            des.SetCipherMode(CBC);
            des.SetStringMode(c.sm);
            if (c.key) des.InitialiseByte(kKey, 8);
            if (c.iv) des.LoadIVByte(kIV, 8);
            const TBlock warmup{1, 2, 3, 4, 5, 6, 7, 8};
            TBlock scratch{};
            if (c.key && c.iv) des.EncryptBlock(warmup, scratch);
            TDESInspector s{des};
            const TBlock iv = s.IV(), block = s.Block(), save = s.SaveBlock();
            const auto in_bits = s.InBits();

            std::string out = same ? c.input : std::string(6000, 'o');
            const std::string expected_out = out;
            const char* before = out.data();
            const int result = c.decrypt ? (same ? des.DecryptString(out, out) : des.DecryptString(c.input, out))
                                         : (same ? des.EncryptString(out, out) : des.EncryptString(c.input, out));
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(out, expected_out);
            EXPECT_EQ(static_cast<const void*>(out.data()), before);
            EXPECT_EQ(s.IV(), iv);
            EXPECT_EQ(s.Block(), block);
            EXPECT_EQ(s.SaveBlock(), save);
            EXPECT_EQ(s.InBits(), in_bits);
        }
    }
}

}  // namespace
