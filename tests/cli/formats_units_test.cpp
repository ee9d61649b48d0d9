// SPDX-License-Identifier: MIT
// The pieces behind vdes's data formats, each alone: openssl's key derivations (against the
// openssl command's -P), base64 and six-bit text in pieces (against the openssl command's base64
// and the component's text), MAC widths and the gzip-style names.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <optional>
#include <set>

#include "tests/cli/openssl_command.h"
#include "tests/cli/process.h"
#include "tests/support.h"
#include "tools/vdes/files/file_batch.h"
#include "tools/vdes/formats/base64_stream.h"
#include "tools/vdes/formats/mac_width.h"
#include "tools/vdes/formats/openssl_passphrase.h"
#include "tools/vdes/formats/passphrase_file.h"
#include "tools/vdes/formats/six_bit_stream.h"
#include "tools/vdes/formats/hex.h"
#include "tools/vdes/process/failure.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using CliTest::OpensslHasDes;
using Vdes::Failure;
constexpr auto Random = CliTest::RandomText;

std::string Upper(std::string hex) {
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// --- openssl's key derivations -------------------------------------------------------------------

// What `openssl enc -P` prints for the key and IV: "key=HEX" and "iv =HEX" lines.
std::string Field(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    if (at == std::string::npos) return "";
    const auto end = text.find('\n', at);
    return text.substr(at + name.size(), end - at - name.size());
}

Vdes::Salt SaltOf(const std::string& hex) { return TestSupport::BlockFromHex(hex); }

TEST(OpensslPassphrase, DerivationsGiveTheKeyAndIvOfOpensslEnc) {
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available";
    const std::string passphrase = "correct horse battery staple";
    const std::string salt = "0102030405A6B7C8";
    using Vdes::Digest;
    using Vdes::Kdf;
    struct Case {
        Vdes::Derivation derivation;
        int iterations;
        std::vector<std::string> flags;
    };
    for (const Case& c : {Case{{Kdf::Evp, Digest::Md5}, 1, {"-md", "md5"}}, Case{{Kdf::Evp, Digest::Sha1}, 1, {"-md", "sha1"}},
                          Case{{Kdf::Evp, Digest::Sha256}, 1, {"-md", "sha256"}},
                          Case{{Kdf::Evp, Digest::Sha512}, 1, {"-md", "sha512"}},
                          Case{{Kdf::Pbkdf2, Digest::Sha256}, 10000, {"-pbkdf2"}},
                          Case{{Kdf::Pbkdf2, Digest::Sha256}, 7, {"-pbkdf2", "-iter", "7"}},
                          Case{{Kdf::Pbkdf2, Digest::Sha1}, 3, {"-pbkdf2", "-iter", "3", "-md", "sha1"}},
                          Case{{Kdf::Pbkdf2, Digest::Sha512}, 5, {"-pbkdf2", "-iter", "5", "-md", "sha512"}}}) {
        // The key and IV of each cipher, derived for it and taken from what is derived for the
        // longest (as the search for the cipher of a file takes them).
        Vdes::DerivedKey longest;
        Vdes::Derive(c.derivation, passphrase, SaltOf(salt), c.iterations, 24, longest);
        for (const auto& [cipher, length] : {std::pair{"-des-cbc", 8u}, std::pair{"-des-ede-cbc", 16u},
                                             std::pair{"-des-ede3-cbc", 24u}}) {
            SCOPED_TRACE(Vdes::DerivationName(c.derivation) + " " + std::to_string(c.iterations) + " " + cipher);
            std::vector<std::string> args{"openssl", "enc", cipher, "-provider", "legacy", "-provider", "default",
                                          "-pass", "env:VDES_TEST_PASS", "-S", salt, "-P"};
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            CliTest::Options options;
            options.env = {{"VDES_TEST_PASS", passphrase}};
            const CliTest::Result r = CliTest::Run(args, options);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            Vdes::DerivedKey derived, taken;
            Vdes::Derive(c.derivation, passphrase, SaltOf(salt), c.iterations, length, derived);
            Vdes::TakeShorterKey(longest, length, taken);
            for (const Vdes::DerivedKey* key : {&derived, &taken}) {
                EXPECT_EQ(Upper(TestSupport::ToHex(key->Key())), Field(r.out, "key="));
                EXPECT_EQ(Upper(TestSupport::ToHex(key->iv)), Field(r.out, "iv ="));
            }
        }
    }
}

TEST(OpensslPassphrase, HeaderIsSaltedAndTheSalt) {
    const Vdes::Salt salt = SaltOf("0011223344556677");
    const Vdes::Header header = Vdes::MakeHeader(salt);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 8), "Salted__");
    const auto read = Vdes::ReadHeader(header);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, salt);
    Vdes::Header other = header;
    other[0] = 's';
    EXPECT_FALSE(Vdes::ReadHeader(other).has_value());
}

TEST(OpensslPassphrase, BadArgumentsAreUsageErrors) {
    const auto usage = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const Failure& failure) {
            return failure.Code() == Vdes::ExitUsage;
        }
        return false;
    };
    EXPECT_TRUE(usage([] {
        Vdes::DerivedKey derived;
        Vdes::Derive({Vdes::Kdf::Pbkdf2, Vdes::Digest::Sha256}, "x", Vdes::Salt{}, 0, 8, derived);
    }));
    EXPECT_TRUE(usage([] {
        Vdes::DerivedKey derived;
        Vdes::Derive({Vdes::Kdf::Pbes1, Vdes::Digest::Md5}, "x", Vdes::Salt{}, 1, 24, derived);
    }));
}

// --- Base64 ------------------------------------------------------------------------------------

class StringSource final : public Vdes::ByteSource {
public:
    StringSource(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}
    std::size_t Read(std::uint8_t* data, std::size_t size) override {
        const std::size_t n = std::min({size, piece_, text_.size() - at_});
        std::copy_n(text_.data() + at_, n, data);
        at_ += n;
        return n;
    }
    const std::string& Name() const override { return name_; }

private:
    std::string text_;
    std::size_t piece_;
    std::size_t at_ = 0;
    std::string name_ = "the test input";
};

class StringSink final : public Vdes::ByteSink {
public:
    void Write(const std::uint8_t* data, std::size_t size) override { text.append(data, data + size); }
    void Finish() override { ++finished; }
    std::string text;
    int finished = 0;
};

std::string Encode(const std::string& bytes, std::size_t piece, bool one_line = false) {
    StringSink out;
    Vdes::Base64Sink sink(out, one_line);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        sink.Write(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
    }
    sink.Finish();
    EXPECT_EQ(out.finished, 1);
    return out.text;
}

std::string Decode(const std::string& text, std::size_t piece) {
    StringSource in(text, piece);
    Vdes::Base64Source source(in);
    std::string bytes;
    std::uint8_t buffer[100];
    while (const std::size_t n = source.Read(buffer, sizeof buffer)) bytes.append(buffer, buffer + n);
    return bytes;
}

TEST(Base64, EncodingIsOpensslsInAnyPiecesAndDecodesBackWithOrWithoutLineBreaks) {
    bool have_openssl = true;
    for (const std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 4096u, 10000u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string bytes = Random(size, static_cast<unsigned>(size));
        const std::string text = Encode(bytes, 4096);
        EXPECT_EQ(Encode(bytes, 1), text);
        EXPECT_EQ(Encode(bytes, 49), text);
        if (have_openssl) {
            try {
                CliTest::Options options;
                options.input = bytes;
                const CliTest::Result r = CliTest::Run({"openssl", "base64"}, options);
                ASSERT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(text, r.out);
            } catch (const std::exception&) {
                have_openssl = false;  // no openssl command: the line shape below still holds
            }
        }
        std::string one_line = text;
        std::erase(one_line, '\n');
        EXPECT_EQ(Encode(bytes, 7, true), one_line);  // -A
        for (const std::string& form : {text, one_line}) {
            EXPECT_EQ(Decode(form, 1), bytes);
            EXPECT_EQ(Decode(form, 65536), bytes);
        }
    }
}

TEST(Base64, TextThatIsNotBase64IsABadCiphertext) {
    // A byte outside the alphabet ('-' ends a PEM body in libcrypto's decoder), a group cut
    // short, text after the padding, a '=' too early or alone.
    for (const std::string& text : std::vector<std::string>{"QUJD*\n", "QUJD-REVG\n", "QUJ\n", "QQ==QUJD\n", "QUI=\nQUJD\n", "Q===\n", "=QUJ\n",
                                   "QUJD\x80\n", std::string("QU\0JD\n", 6)}) {
        SCOPED_TRACE(text);
        try {
            const std::string bytes = Decode(text, 65536);
            ADD_FAILURE() << "decoded to " << bytes.size() << " bytes";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Code(), Vdes::ExitBadCiphertext);
            EXPECT_NE(std::string(failure.what()).find("the test input"), std::string::npos);
        }
    }
}

// Cut anywhere, the text decodes to the bytes of its one-piece decode, or fails as that fails.
TEST(Base64, ResultDoesNotDependOnWhereTheTextIsCut) {
    std::mt19937 rng(19);
    const std::string sample = Encode(Random(300, 5), 4096);
    for (int round = 0; round < 300; ++round) {
        std::string text = sample;
        // Now and then a fault: a byte from around the alphabet at a random place.
        if (round % 3 != 0) text[rng() % text.size()] = "-=_ \n*A."[rng() % 9];
        std::optional<std::string> whole;
        try {
            whole = Decode(text, text.size());
        } catch (const Failure&) {
        }
        for (const std::size_t piece : {std::size_t{1}, std::size_t{1 + rng() % 7}, std::size_t{1 + rng() % 200}}) {
            std::optional<std::string> cut;
            try {
                cut = Decode(text, piece);
            } catch (const Failure&) {
            }
            EXPECT_EQ(cut, whole) << "pieces of " << piece << " in round " << round;
        }
    }
}

// --- Six-bit text ------------------------------------------------------------------------------

std::optional<std::string> SixBitDecode(const std::string& text, std::size_t piece) {
    Vdes::SixBitDecoder decoder;
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (!decoder.Feed(std::string_view(text).substr(at, piece), bytes)) return std::nullopt;
    decoder.Finish(bytes);
    return bytes;
}

// Cut anywhere, six-bit text decodes to the bytes of its one-piece decode, which is the
// component's DecodeString of it without line breaks; a character outside the alphabet fails it
// wherever it stands.
TEST(SixBit, ResultDoesNotDependOnWhereTheTextIsCut) {
    std::mt19937 rng(23);
    const Des::TDES component(nullptr);
    std::string sample = component.EncodeString(Random(200, 7));
    sample.insert(60, "\r\n");
    sample.insert(130, "\n");
    for (int round = 0; round < 300; ++round) {
        std::string text = sample;
        const bool fault = round % 3 != 0;
        if (fault) text[rng() % text.size()] = " =\t/*_."[rng() % 7];
        const std::optional<std::string> whole = SixBitDecode(text, text.size());
        EXPECT_EQ(whole.has_value(), !fault) << text;
        if (whole) {
            std::string bare = text;
            std::erase(bare, '\n');
            std::erase(bare, '\r');
            EXPECT_EQ(*whole, component.DecodeString(bare));
        }
        for (const std::size_t piece : {std::size_t{1}, std::size_t{1 + rng() % 7}, std::size_t{1 + rng() % 100}})
            EXPECT_EQ(SixBitDecode(text, piece), whole) << "pieces of " << piece << " in round " << round;
    }
}

// --- MAC widths ----------------------------------------------------------------------------------

TEST(MacWidth, ExpectedMacAndWidth) {
    EXPECT_EQ(TestSupport::ToHex(Vdes::ParseExpectedMac("f1d30f68", 32)), "f1d30f68");
    EXPECT_EQ(Vdes::ParseExpectedMac("F1D30F6849312CA4", 64).size(), 8u);
    for (const int bits : {8, 12, 72, 0})
        EXPECT_THROW(Vdes::CheckMacBits(bits), Failure) << bits;
    EXPECT_NO_THROW(Vdes::CheckMacBits(24));
    EXPECT_THROW(Vdes::ParseExpectedMac("F1D30F6849312CA4", 32), Failure);  // 16 digits for 32 bits
    EXPECT_THROW(Vdes::ParseExpectedMac("F1D30F6", 32), Failure);
    EXPECT_THROW(Vdes::ParseExpectedMac("F1D30F6G", 32), Failure);
}

// --- gzip-style names ----------------------------------------------------------------------------

TEST(FileBatch, NamesWithAndWithoutTheSuffix) {
    EXPECT_EQ(Vdes::EncryptedName("dir/a.txt", ".des"), "dir/a.txt.des");
    EXPECT_EQ(Vdes::DecryptedName("dir/a.txt.des", ".des"), "dir/a.txt");
    EXPECT_EQ(Vdes::DecryptedName("a.enc", ".enc"), "a");
    for (const char* refused : {"a.txt", ".des", "dir/.des", "a.DES", "des"})
        EXPECT_FALSE(Vdes::DecryptedName(refused, ".des").has_value()) << refused;
    EXPECT_THROW(Vdes::CheckSuffix(""), Failure);
    EXPECT_THROW(Vdes::CheckSuffix("/x"), Failure);
}

TEST(FileBatch, EveryFileIsTriedAndTheFirstFailureDecides) {
    std::vector<std::string> done;
    const int code = Vdes::ForEachFile({"a", "b", "c", "d"}, [&done](const std::string& file) {
        done.push_back(file);
        if (file == "b") throw Failure(Vdes::ExitBadCiphertext, "b: refused");
        if (file == "c") throw Failure(Vdes::ExitIo, "cannot read");
    });
    EXPECT_EQ(done, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(code, Vdes::ExitBadCiphertext);
    EXPECT_EQ(Vdes::ForEachFile({"a"}, [](const std::string&) {}), Vdes::ExitOk);
}

}  // namespace
