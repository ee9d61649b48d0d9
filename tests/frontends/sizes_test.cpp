// SPDX-License-Identifier: MIT
// One table: every size around the chunk boundaries, in all four modes. Each case encrypts the
// same content with every front-end (file, stream, smNormal string, chained EncryptBuffer calls)
// after a fresh IV load, compares each with OpenSSL on the PKCS#7-padded content, checks the
// chaining register left behind, and decrypts with the file and stream front-ends.
#include <gtest/gtest.h>

#include "tests/frontends/oracle.h"
#include "tests/frontends/temp_files.h"
#include "tests/support.h"
#include "vcl/stream.h"

namespace {

using namespace Des;
using namespace FrontEndTest;

// A memory stream that records the size of every Read and Write asked of it.
struct RecordingStream : Vcl::TMemoryStream {
    std::vector<std::size_t> reads, writes;
    std::size_t Read(std::span<std::uint8_t> b) override {
        reads.push_back(b.size());
        return TMemoryStream::Read(b);
    }
    std::size_t Write(std::span<const std::uint8_t> b) override {
        writes.push_back(b.size());
        return TMemoryStream::Write(b);
    }
};

Bytes Contents(const Vcl::TMemoryStream& s) { return {s.Memory().begin(), s.Memory().end()}; }

// The chunks of the file layout: whole chunks of 4096, then the final one.
std::vector<std::size_t> ChunkPlan(std::size_t size, bool decrypting) {
    std::vector<std::size_t> plan(size / 4096, 4096);
    if (decrypting && size % 4096 == 0) return plan;
    plan.push_back(decrypting ? size % 4096 : size % 4096 + (8 - size % 8));
    return plan;
}

// Chained EncryptBuffer calls over the content, as an application would use the work buffer.
Bytes EncryptByBufferCalls(TDES& des, const Bytes& data) {
    Bytes out;
    for (std::size_t at = 0;; at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, data.size() - at);
        std::copy_n(data.begin() + static_cast<long>(at), n, des.Buffer().begin());
        const bool final = at + n == data.size() && n < 4096;
        const std::size_t count = final ? n + (8 - n % 8) : n;
        if (final) std::fill_n(des.Buffer().begin() + static_cast<long>(n), count - n, static_cast<std::uint8_t>(count - n));
        if (count > 0) {
            EXPECT_EQ(des.EncryptBuffer(static_cast<int>(count)), OK);
        }
        out.insert(out.end(), des.Buffer().begin(), des.Buffer().begin() + static_cast<long>(count));
        if (final) return out;
        if (at + n == data.size()) {  // whole chunks only: the padding is a block of its own
            std::fill_n(des.Buffer().begin(), 8, std::uint8_t{8});
            EXPECT_EQ(des.EncryptBuffer(8), OK);
            out.insert(out.end(), des.Buffer().begin(), des.Buffer().begin() + 8);
            return out;
        }
    }
}

class FrontEndSizes : public testing::TestWithParam<std::tuple<TCipherMode, std::size_t>> {};

TEST_P(FrontEndSizes, EveryFrontEndWritesOpenSslsCiphertextAndReadsItBack) {
    const TCipherMode mode = std::get<0>(GetParam());
    const std::size_t size = std::get<1>(GetParam());
    std::mt19937_64 rng(size * 4 + mode);
    const Bytes plain = TestSupport::RandomBytes(rng, size);
    OpenSsl ref(mode);
    const Bytes expected = ref.Encrypt(Pkcs7Pad(plain));
    ASSERT_EQ(expected.size(), size + (8 - size % 8));
    const TBlock register_after = ref.Register();

    TempDir dir;
    const std::string plain_file = dir.Path("plain"), cipher_file = dir.Path("cipher"), back_file = dir.Path("back");
    WriteFileBytes(plain_file, plain);
    TDES des;

    // The register each front-end leaves: OpenSSL's, and in CBC the CBC-MAC is its last block.
    const auto check_register = [&](const char* what) {
        if (mode != ECB) {
            EXPECT_EQ(TDESInspector(des).IV(), register_after) << what;
        }
        if (mode == CBC) {
            TBlock mac;
            EXPECT_EQ(des.CBCMACBlock(mac), OK);
            EXPECT_TRUE(std::equal(mac.begin(), mac.end(), expected.end() - 8)) << what;
        }
    };

    Prepare(des, mode);
    ASSERT_EQ(des.EncryptFile(plain_file, cipher_file), OK);
    EXPECT_EQ(ReadFileBytes(cipher_file), expected) << "file";
    check_register("file");

    RecordingStream plain_stream, cipher_stream;
    plain_stream.WriteBuffer(plain);
    plain_stream.SetPosition(0);
    des.LoadIVByte(kIV, 8);
    ASSERT_EQ(des.EncryptStream(plain_stream, cipher_stream), OK);
    EXPECT_EQ(Contents(cipher_stream), expected) << "stream";
    EXPECT_EQ(cipher_stream.writes, ChunkPlan(size, false));
    check_register("stream");

    std::string raw;
    des.LoadIVByte(kIV, 8);
    ASSERT_EQ(des.EncryptString(AsString(plain), raw), OK);
    EXPECT_EQ(AsBytes(raw), expected) << "string";
    check_register("string");

    des.LoadIVByte(kIV, 8);
    EXPECT_EQ(EncryptByBufferCalls(des, plain), expected) << "buffer";
    check_register("buffer");

    // Decrypting OpenSSL's ciphertext (the same bytes every front-end wrote).
    des.LoadIVByte(kIV, 8);
    ASSERT_EQ(des.DecryptFile(cipher_file, back_file), OK);
    EXPECT_EQ(ReadFileBytes(back_file), plain) << "file";
    check_register("decrypting a file");

    RecordingStream back_stream;
    cipher_stream.SetPosition(0);
    cipher_stream.reads.clear();
    des.LoadIVByte(kIV, 8);
    ASSERT_EQ(des.DecryptStream(cipher_stream, back_stream), OK);
    EXPECT_EQ(Contents(back_stream), plain) << "stream";
    EXPECT_EQ(cipher_stream.reads, ChunkPlan(expected.size(), true));
    check_register("decrypting a stream");

    std::string back;
    des.LoadIVByte(kIV, 8);
    ASSERT_EQ(des.DecryptString(raw, back), OK);
    EXPECT_EQ(AsBytes(back), plain) << "string";
}

std::vector<std::size_t> Sizes() {
    std::vector<std::size_t> sizes = {0, 1, 7, 8, 9, 15, 16, 4087, 4088, 4089, 4100, 4103, 4104, 4105};
    for (const std::size_t k : {1u, 2u, 3u})
        for (const std::size_t d : {4096 * k - 1, 4096 * k, 4096 * k + 1, 4096 * k - 8, 4096 * k + 8}) sizes.push_back(d);
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

std::string CaseName(const testing::TestParamInfo<FrontEndSizes::ParamType>& info) {
    constexpr const char* kNames[] = {"CBC", "ECB", "CFB", "OFB"};
    return std::string(kNames[std::get<0>(info.param)]) + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllModes, FrontEndSizes, testing::Combine(testing::ValuesIn(kModes), testing::ValuesIn(Sizes())),
                         CaseName);

}  // namespace
