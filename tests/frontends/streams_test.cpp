// SPDX-License-Identifier: MIT
// The stream front-end beyond the size table: the missing key after the first chunk, the output
// position, refused ciphertexts, streams that deliver or take fewer bytes than planned, streams
// that throw, and the padding count past the final chunk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <limits>

#include "tests/frontends/oracle.h"
#include "tests/frontends/temp_files.h"
#include "tests/support.h"
#include "vcl/errors.h"
#include "vcl/stream.h"

namespace {

using namespace Des;
using namespace FrontEndTest;

Bytes Contents(const Vcl::TMemoryStream& s) { return {s.Memory().begin(), s.Memory().end()}; }

Bytes Plain(std::size_t n) {
    std::mt19937_64 rng(n + 1);
    return TestSupport::RandomBytes(rng, n);
}

void Load(Vcl::TMemoryStream& s, const Bytes& bytes) {
    s.WriteBuffer(bytes);
    s.SetPosition(0);
}

// A memory stream whose Read or Write misbehaves from its `after`-th call on (counting from 0):
// delivering or taking `short_by` bytes fewer, reporting a size it does not have, or throwing.
struct FaultyStream : Vcl::TMemoryStream {
    struct Fault : std::runtime_error {
        Fault() : std::runtime_error("stream fault") {}
    };
    enum Kind { None, ShortRead, LongRead, ShortWrite, ThrowOnRead, ThrowOnWrite } kind = None;
    int after = 0, reads = 0, writes = 0;
    std::size_t short_by = 1;
    std::int64_t claimed_size = -1;  // >= 0: Size() reports this instead
    std::int64_t Size() override { return claimed_size >= 0 ? claimed_size : TMemoryStream::Size(); }
    std::size_t Read(std::span<std::uint8_t> b) override {
        const bool now = reads++ >= after;
        if (now && kind == ThrowOnRead) throw Fault();
        if (now && kind == ShortRead) return TMemoryStream::Read(b.first(b.size() - std::min(short_by, b.size())));
        if (now && kind == LongRead) return TMemoryStream::Read(b) + 1;  // claims one byte more than asked
        return TMemoryStream::Read(b);
    }
    std::size_t Write(std::span<const std::uint8_t> b) override {
        const bool now = writes++ >= after;
        if (now && kind == ThrowOnWrite) throw Fault();
        if (now && kind == ShortWrite) return TMemoryStream::Write(b.first(b.size() - std::min(short_by, b.size())));
        return TMemoryStream::Write(b);
    }
};

TEST(Streams, MissingKeyIsFoundAfterTheFirstChunkAndNothingIsWritten) {
    for (const std::size_t size : {100u, 10000u}) {
        for (const bool decrypt : {false, true}) {
            TDES des;
            Vcl::TMemoryStream in, out;
            Load(in, Plain(size / 8 * 8));
            EXPECT_EQ(decrypt ? des.DecryptStream(in, out) : des.EncryptStream(in, out), KEY_NOT_SET);
            EXPECT_EQ(in.Position(), static_cast<std::int64_t>(std::min<std::size_t>(size / 8 * 8, 4096)));
            EXPECT_EQ(out.Size(), 0);
            des.InitialiseByte(kKey, 8);
            in.SetPosition(0);
            EXPECT_EQ(decrypt ? des.DecryptStream(in, out) : des.EncryptStream(in, out), IV_NOT_SET);
            EXPECT_EQ(out.Size(), 0);
        }
    }
}

TEST(Streams, OutputGoesAtItsPositionAndTheInputEndsAfterWhatWasRead) {
    TDES des;
    Prepare(des, CBC);
    const Bytes plain = Plain(5000);
    Vcl::TMemoryStream in, out;
    Load(in, plain);
    const Bytes before = {1, 2, 3, 4, 5, 6, 7};
    out.WriteBuffer(before);
    out.WriteBuffer(before);
    out.SetPosition(4);  // overwritten from here on; the four bytes before it stay
    ASSERT_EQ(des.EncryptStream(in, out), OK);
    EXPECT_EQ(in.Position(), 5000);
    Bytes expected(before.begin(), before.begin() + 4);
    const Bytes cipher = OpenSsl(CBC).Encrypt(Pkcs7Pad(plain));
    expected.insert(expected.end(), cipher.begin(), cipher.end());
    EXPECT_EQ(Contents(out), expected);
    EXPECT_EQ(out.Position(), 4 + 5008);
}

TEST(Streams, CiphertextSizesThatCannotBeOursAreRefusedBeforeAnythingMoves) {
    for (const std::size_t size : {0u, 1u, 7u, 4097u, 8199u}) {
        TDES des;
        Prepare(des, OFB);
        const TBlock iv = TDESInspector(des).IV();
        Vcl::TMemoryStream in, out;
        Load(in, Plain(size));
        EXPECT_EQ(des.DecryptStream(in, out), BAD_CIPHERTEXT) << size;
        EXPECT_EQ(in.Position(), 0) << size;
        EXPECT_EQ(out.Size(), 0) << size;
        EXPECT_EQ(TDESInspector(des).IV(), iv) << size;
        TDES keyless;  // a missing key is still reported first
        EXPECT_EQ(keyless.DecryptStream(in, out), KEY_NOT_SET) << size;
    }
}

TEST(Streams, PaddingCountPastTheFinalChunkIsRefusedAndThatChunkNotWritten) {
    for (const std::size_t lead : {0u, 4096u}) {
        Bytes plain = Plain(lead + 8);
        plain.back() = 9;  // more than the final chunk of 8 bytes
        TDES des;
        Prepare(des, ECB);
        Vcl::TMemoryStream in, out;
        Load(in, OpenSsl(ECB).Encrypt(plain));
        EXPECT_EQ(des.DecryptStream(in, out), BAD_CIPHERTEXT);
        EXPECT_EQ(Contents(out), Bytes(plain.begin(), plain.begin() + static_cast<long>(lead)));
    }
}

// Shortfalls are FILE_ERROR: the chunks before stay written, and no stale buffer byte follows.
// Encrypting 10000 bytes writes chunks of 4096, 4096 and 1816; decrypting their 9992-byte
// ciphertext (of 9991 bytes) reads 4096, 4096 and 1800 and writes 4096, 4096 and 1799.
TEST(Streams, ShortReadsAndWritesAreFileErrors) {
    struct Case {
        const char* what;
        FaultyStream::Kind kind;
        bool fault_in_input;
        int after;
        std::int64_t written_encrypting, written_decrypting;
    };
    const Case cases[] = {
        {"short first read", FaultyStream::ShortRead, true, 0, 0, 0},
        {"short second read", FaultyStream::ShortRead, true, 1, 4096, 4096},
        {"short final read", FaultyStream::ShortRead, true, 2, 8192, 8192},
        {"read claims more than asked", FaultyStream::LongRead, true, 1, 4096, 4096},
        {"short first write", FaultyStream::ShortWrite, false, 0, 4095, 4095},
        {"short final write", FaultyStream::ShortWrite, false, 2, 8192 + 1815, 8192 + 1798},
    };
    for (const Case& c : cases) {
        for (const bool decrypt : {false, true}) {
            TDES des;
            Prepare(des, CBC);
            FaultyStream in, out;
            Load(in, decrypt ? OpenSsl(CBC).Encrypt(Pkcs7Pad(Plain(9991))) : Plain(10000));
            FaultyStream& faulty = c.fault_in_input ? in : out;
            faulty.kind = c.kind;
            faulty.after = c.after;
            EXPECT_EQ(decrypt ? des.DecryptStream(in, out) : des.EncryptStream(in, out), FILE_ERROR) << c.what;
            EXPECT_EQ(out.Size(), decrypt ? c.written_decrypting : c.written_encrypting) << c.what << " decrypt " << decrypt;
        }
    }
}

TEST(Streams, SizeThatLiesIsAShortfall) {
    TDES des;
    Prepare(des, CFB);
    FaultyStream in;
    Vcl::TMemoryStream out;
    Load(in, Plain(5000));
    in.claimed_size = 9000;  // the second read runs dry
    EXPECT_EQ(des.EncryptStream(in, out), FILE_ERROR);
    EXPECT_EQ(out.Size(), 4096);
    in.claimed_size = std::numeric_limits<std::int64_t>::max() - 7;  // a negative int64 would be refused as well
    in.SetPosition(0);
    out.Clear();
    EXPECT_EQ(des.EncryptStream(in, out), FILE_ERROR);
    // A stream not at its start falls short the same way.
    Vcl::TMemoryStream whole;
    Load(whole, Plain(5000));
    whole.SetPosition(10);
    out.Clear();
    EXPECT_EQ(des.EncryptStream(whole, out), FILE_ERROR);
    EXPECT_EQ(out.Size(), 4096);
}

TEST(Streams, ErrorsOfTheCallersStreamsPassThrough) {
    for (const auto kind : {FaultyStream::ThrowOnRead, FaultyStream::ThrowOnWrite}) {
        for (const bool decrypt : {false, true}) {
            TDES des;
            Prepare(des, OFB);
            FaultyStream in, out;
            Load(in, Plain(12288));
            (kind == FaultyStream::ThrowOnRead ? in : out).kind = kind;
            (kind == FaultyStream::ThrowOnRead ? in : out).after = 1;
            EXPECT_THROW(decrypt ? des.DecryptStream(in, out) : des.EncryptStream(in, out), FaultyStream::Fault);
            EXPECT_EQ(out.Size(), 4096);  // the chunk before it is written
        }
    }
}

TEST(Streams, FileStreamsMeetTheFileFrontEnd) {
    // EncryptStream into a memory stream, decrypted by DecryptStream from a file stream, and
    // the other way round, are covered by equal bytes in the size table; here a TFileStream
    // on both sides.
    TDES des;
    Prepare(des, CBC);
    const Bytes plain = Plain(9999);
    const TempDir dir;
    const std::string name = dir.Path("stream");
    {
        Vcl::TMemoryStream in;
        Load(in, plain);
        Vcl::TFileStream file(name, Vcl::fmCreate);
        ASSERT_EQ(des.EncryptStream(in, file), OK);
    }
    EXPECT_EQ(ReadFileBytes(name), OpenSsl(CBC).Encrypt(Pkcs7Pad(plain)));
    des.LoadIVByte(kIV, 8);
    Vcl::TFileStream file(name, Vcl::fmOpenRead);
    Vcl::TMemoryStream back;
    ASSERT_EQ(des.DecryptStream(file, back), OK);
    EXPECT_EQ(Contents(back), plain);
}

}  // namespace
