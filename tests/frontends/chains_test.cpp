// SPDX-License-Identifier: MIT
// One chain across calls and front-ends: pieces encrypted after one IV load decrypt after one
// load of the same IV in the same order, with any front-end for each piece; out of order they do
// not. And the CBC-MAC after decrypting equals the one after encrypting.
#include <gtest/gtest.h>

#include "tests/frontends/oracle.h"
#include "tests/frontends/temp_files.h"
#include "tests/support.h"
#include "vcl/stream.h"

namespace {

using namespace Des;
using namespace FrontEndTest;

Bytes Plain(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    return TestSupport::RandomBytes(rng, n);
}

// Encrypts or decrypts `data` with one front-end, continuing the component's chain.
enum class Via { String, Encoded, File, Stream };
Bytes RunVia(TDES& des, Via via, bool decrypt, const Bytes& data, const TempDir& dir) {
    switch (via) {
    case Via::String:
    case Via::Encoded: {
        des.SetStringMode(via == Via::Encoded ? smEncode : smNormal);
        std::string in = AsString(data), out;
        if (decrypt && via == Via::Encoded) in = des.EncodeString(in);
        EXPECT_EQ(decrypt ? des.DecryptString(in, out) : des.EncryptString(in, out), OK);
        if (!decrypt && via == Via::Encoded) out = des.DecodeString(out);
        return AsBytes(out);
    }
    case Via::File:
        WriteFileBytes(dir.Path("in"), data);
        EXPECT_EQ(decrypt ? des.DecryptFile(dir.Path("in"), dir.Path("out")) : des.EncryptFile(dir.Path("in"), dir.Path("out")), OK);
        return ReadFileBytes(dir.Path("out"));
    case Via::Stream: {
        Vcl::TMemoryStream in, out;
        in.WriteBuffer(data);
        in.SetPosition(0);
        EXPECT_EQ(decrypt ? des.DecryptStream(in, out) : des.EncryptStream(in, out), OK);
        return {out.Memory().begin(), out.Memory().end()};
    }
    }
    return {};
}

TEST(Chains, PiecesEncryptedWithOneFrontEndDecryptWithAnotherInOrder) {
    TempDir dir;
    const Via vias[] = {Via::String, Via::Encoded, Via::File, Via::Stream};
    const std::vector<Bytes> pieces = {Plain(13, 1), Plain(4096, 2), Plain(0, 3), Plain(5000, 4)};
    for (const TCipherMode mode : kModes) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            TDES des;
            Prepare(des, mode);
            OpenSsl ref(mode);
            std::vector<Bytes> cipher;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                cipher.push_back(RunVia(des, vias[i], false, pieces[i], dir));
                EXPECT_EQ(cipher.back(), ref.Encrypt(Pkcs7Pad(pieces[i]))) << int(mode) << " piece " << i;
            }
            TBlock mac_encrypting;
            const int mac_result = des.CBCMACBlock(mac_encrypting);
            // In CBC the MAC is the chaining register: OpenSSL's after the same pieces.
            if (mode == CBC) {
                ASSERT_EQ(mac_result, OK);
                EXPECT_EQ(mac_encrypting, ref.Register());
            } else {
                EXPECT_EQ(mac_result, NOT_CBC_MODE);
            }
            des.LoadIVByte(kIV, 8);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const Via via = vias[(i + static_cast<std::size_t>(rotation) + 1) % 4];
                EXPECT_EQ(RunVia(des, via, true, cipher[i], dir), pieces[i]) << int(mode) << " piece " << i;
            }
            TBlock mac_decrypting;
            EXPECT_EQ(des.CBCMACBlock(mac_decrypting), mac_result);
            EXPECT_EQ(mac_decrypting, mac_encrypting);
        }
    }
}

TEST(Chains, TwoStringsOutOfOrderDoNotComeBack) {
    const Bytes a = Plain(24, 5), b = Plain(24, 6);
    for (const TCipherMode mode : {CBC, CFB, OFB}) {
        TDES des;
        Prepare(des, mode);
        std::string ca, cb, pa, pb;
        des.EncryptString(AsString(a), ca);
        des.EncryptString(AsString(b), cb);
        des.LoadIVByte(kIV, 8);
        des.DecryptString(cb, pb);  // the wrong order
        des.DecryptString(ca, pa);
        // CBC and CFB recover from the second block on; OFB's keystream is wrong throughout.
        for (const auto& [got, want] : {std::pair{pb, b}, {pa, a}}) {
            const Bytes g = AsBytes(got);
            ASSERT_GE(g.size(), 16u);
            EXPECT_FALSE(std::equal(g.begin(), g.begin() + 8, want.begin())) << int(mode);
            EXPECT_EQ(std::equal(g.begin() + 8, g.begin() + 16, want.begin() + 8), mode != OFB) << int(mode);
        }
    }
}

}  // namespace
