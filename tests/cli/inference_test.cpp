// SPDX-License-Identifier: MIT
// End-to-end tests of what vdes infers from its input and of the hints it gives: the cipher of an
// openssl passphrase file, the cipher a hex key's length names, openssl's cipher names, text that
// looks like hex, and inputs that look like another format. Each inference is checked against the
// openssl command's own files and bytes, and so is that a command line which names everything
// gives the bytes it always gave: an inference only fills in what the command line leaves open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/cli/openssl_command.h"
#include "tests/cli/process.h"
#include "tests/support.h"

namespace {

using CliTest::OpensslHasDes;
using CliTest::Options;
using CliTest::Result;
using CliTest::TempDir;
using Args = std::vector<std::string>;

const std::string Passphrase = "an old passphrase";
const std::string SaltHex = "5A17C0FFEE123456";
const std::string IvHex = "1234567890ABCDEF";
const std::map<std::string, std::string> Keys = {
    {"des", "0123456789ABCDEF"},
    {"des-ede", "0123456789ABCDEFFEDCBA9876543210"},
    {"des-ede3", "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567"},
};

Result Vdes(Args args, Options options = {}) {
    args.insert(args.begin(), VDES_BINARY);
    options.env.emplace("P", Passphrase);
    return CliTest::Run(args, options);
}

Result Vdes(Args args, const std::string& input, const std::map<std::string, std::string>& env = {}) {
    Options options;
    options.input = input;
    options.env = env;
    return Vdes(std::move(args), options);
}

// `openssl enc CIPHER ARGS...` (CIPHER as openssl spells it: -des3, -des-ede-cbc) on `input`.
Result Openssl(const std::string& cipher, const Args& args, const std::string& input) {
    Args all{"openssl", "enc", cipher, "-provider", "legacy", "-provider", "default"};
    all.insert(all.end(), args.begin(), args.end());
    Options options;
    options.input = input;
    options.env = {{"P", Passphrase}};
    return CliTest::Run(all, options);
}

// What `openssl enc CIPHER -pass env:P -S SALT ARGS` writes, with the header openssl 3 leaves
// out when the salt is given.
std::string OpensslPassFile(const std::string& cipher, const Args& args, const std::string& plain) {
    Args all{"-pass", "env:P", "-S", SaltHex};
    all.insert(all.end(), args.begin(), args.end());
    const Result r = Openssl(cipher, all, plain);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string body = r.out;
    if (body.rfind("Salted__", 0) == 0) body = body.substr(16);
    const auto salt = TestSupport::FromHex(SaltHex);
    return "Salted__" + std::string(salt.begin(), salt.end()) + body;
}

Args Concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Upper-case hex, as vdes prints it.
std::string Hex(const std::string& bytes) {
    std::string hex = TestSupport::ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

#define REQUIRE_OPENSSL() \
    if (!OpensslHasDes()) GTEST_SKIP() << "the openssl command with its legacy provider (for DES) is not available"

// --- The cipher of a passphrase file --------------------------------------------------------------

// openssl's files of each cipher under each derivation its users have, decrypted with nothing
// but the passphrase: from a file and from a pipe (which is read once, into a spool). About one
// file in 200 is a tie another pair's padding checks as well as the right one's (formats_test's
// PaddingDecidesBetweenCandidatesAndATieIsRefused shows one); these plaintexts and salt make none.
TEST(VdesInference, CipherAndDerivationOfOpensslPassphraseFiles) {
    REQUIRE_OPENSSL();
    const TempDir dir;
    struct Derivation {
        const char* name;
        Args openssl;
    };
    const Derivation derivations[] = {{"pbkdf2", {"-pbkdf2"}}, {"evp sha256", {}}, {"evp md5", {"-md", "md5"}}};
    // -des3 is openssl's name of des-ede3-cbc, the commonest legacy form.
    for (const std::string cipher : {"-des3", "-des-ede3-cbc", "-des-ede-cbc", "-des-cbc"}) {
        for (const Derivation& d : derivations) {
            for (const std::size_t length : {0u, 7u, 1001u}) {
                SCOPED_TRACE(cipher + " " + d.name + " " + std::to_string(length));
                const std::string plain = CliTest::RandomText(length, static_cast<unsigned>(length) + 6);
                const std::string file = OpensslPassFile(cipher, d.openssl, plain);
                CliTest::WriteFile(dir / "old.enc", file);
                const Result from_file = Vdes({"decrypt", "--pass", "env:P", "-i", dir / "old.enc"});
                ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
                EXPECT_EQ(from_file.out, plain);
                EXPECT_EQ(from_file.err, "");
                const Result from_pipe = Vdes({"decrypt", "--pass", "env:P"}, file);
                ASSERT_EQ(from_pipe.exit_code, 0) << from_pipe.err;
                EXPECT_EQ(from_pipe.out, plain);
            }
        }
    }
}

// Where the padding cannot show the cipher (a stream mode, or a padding that checks too little),
// des stays the cipher, as it always was, and a warning names --cipher; -q keeps it quiet. Where
// nothing checks, the message names --cipher among the options that could be missing.
TEST(VdesInference, WhereThePaddingCannotTellTheCipherIsDesAndSaid) {
    REQUIRE_OPENSSL();
    const std::string plain = CliTest::RandomText(100, 8);
    struct Case {
        std::string cipher;
        Args vdes;
        std::string warning;
    };
    const Case cases[] = {
        {"-des-cfb", {"-m", "cfb", "--kdf", "pbkdf2"}, "with mode cfb the padding cannot show the cipher: decrypting as "
                                                       "des; for a Triple DES file give --cipher des-ede3 (or des-ede)"},
        {"-des-cbc", {"--padding", "none", "--kdf", "pbkdf2", "--md", "sha256"}, "with --padding none the padding"},
        {"-des-cbc", {"--padding", "x923", "--kdf", "pbkdf2"}, "with --padding x923 and bytes other than zeros before "
                                                              "its count the padding cannot show the cipher: decrypting as des"},
        {"-des-cbc", {"--padding", "iso10126", "--kdf", "pbkdf2"}, "with --padding iso10126 the padding"},
        {"-des-cbc", {"--padding", "mcrypt", "--kdf", "pbkdf2"}, "with --padding mcrypt the padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const std::string file = OpensslPassFile(c.cipher, {"-pbkdf2"}, plain);
        // openssl's padding is pkcs7: read as x923 or iso10126 (their count alone checked) it comes out whole;
        // read as mcrypt too, since 100 bytes leave 4 in the last block and 4 bytes of padding.
        const std::string expected = c.vdes[1] == "none" ? Hex(plain + std::string(4, '\4')) : Hex(plain);
        const Result r = Vdes(Concat({"decrypt", "--pass", "env:P"}, c.vdes), file);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(Hex(r.out), expected);
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        const Result quiet = Vdes(Concat({"decrypt", "-q", "--pass", "env:P"}, c.vdes), file);
        EXPECT_EQ(quiet.out, r.out);
        EXPECT_EQ(quiet.err, "");
        const Result named = Vdes(Concat({"decrypt", "--cipher", "des", "--pass", "env:P"}, c.vdes), file);
        EXPECT_EQ(named.out, r.out);
        EXPECT_EQ(named.err, "");
    }
    const Result wrong = Vdes({"decrypt", "--pass", "env:W"}, OpensslPassFile("-des-ede3-cbc", {}, plain), {{"W", "not it"}});
    EXPECT_EQ(wrong.exit_code, 4);
    EXPECT_NE(wrong.err.find("none of the ciphers (des-ede3, des-ede, des) and derivations (evp md5, evp sha256, evp "
                             "sha1, pbkdf2 sha256) tried: wrong passphrase, mode or padding, or give --cipher, --kdf "
                             "and --md"),
              std::string::npos)
        << wrong.err;
}

// x923's bytes before its count may be any: a file with other bytes there is read when no other
// derivation checks, and when one does by its count alone, the tie is said, not settled by guess.
// Zeros there (as vdes and most writers leave them) are held to: a derivation that passes the
// count alone does not tie with them. These plaintexts are ones under which, with this passphrase
// and salt, openssl's evp md5 or sha256 key passes the count of des-cbc's last block.
TEST(VdesInference, X923ZerosBeforeTheCountFindTheDerivation) {
    REQUIRE_OPENSSL();
    struct Case {
        std::string text;
        char filler;
        std::string tie;  // empty: the text is read
    };
    const Case cases[] = {
        {"message 12 that vdes pads", '\0', ""},   // evp md5 passes the count
        {"message 24 that vdes pads", '\0', ""},   // evp sha256 passes the count
        {"message 10 that vdes pads", '\xA5', ""},  // no other derivation checks
        {"message 28 that vdes pads", '\xA5', "the padding checks under more than one of the ciphers and derivations "
                                              "tried (des evp md5, des-ede evp sha1, des pbkdf2 sha256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.filler ? " after A5" : " after zeros"));
        const std::size_t p = 8 - c.text.size() % 8;
        const std::string padded = c.text + std::string(p - 1, c.filler) + static_cast<char>(p);
        const std::string file = OpensslPassFile("-des-cbc", {"-pbkdf2", "-nopad"}, padded);
        const Result r = Vdes({"decrypt", "-q", "--padding", "x923", "--pass", "env:P"}, file);
        if (c.tie.empty()) {
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, c.text);
        } else {
            EXPECT_EQ(r.exit_code, 4);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(c.tie), std::string::npos) << r.err;
        }
    }
}

// Zeros before x923's count show the cipher as pkcs7's bytes do: Triple DES files that vdes writes
// under --padding x923, and ones the openssl command makes of text padded so by hand, are read
// with nothing but the passphrase, with no warning.
TEST(VdesInference, X923ZerosBeforeTheCountShowTheCipher) {
    REQUIRE_OPENSSL();
    struct Case {
        std::string cipher;  // vdes's name
        std::string openssl;
    };
    const Case cases[] = {{"des-ede3", "-des-ede3-cbc"}, {"des-ede", "-des-ede-cbc"}, {"des", "-des-cbc"}};
    for (const Case& c : cases) {
        for (const std::size_t length : {0u, 7u, 100u}) {
            SCOPED_TRACE(c.cipher + " " + std::to_string(length));
            const std::string plain = CliTest::RandomText(length, static_cast<unsigned>(length) + 3);
            const Result written = Vdes({"encrypt", "--cipher", c.cipher, "--padding", "x923", "--pass", "env:P",
                                         "--salt-hex", SaltHex},
                                        plain);
            ASSERT_EQ(written.exit_code, 0) << written.err;
            const std::size_t p = 8 - length % 8;
            const std::string padded = plain + std::string(p - 1, '\0') + static_cast<char>(p);
            for (const std::string& file : {written.out, OpensslPassFile(c.openssl, {"-pbkdf2", "-nopad"}, padded)}) {
                const Result r = Vdes({"decrypt", "--padding", "x923", "--pass", "env:P"}, file);
                ASSERT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(r.out, plain);
                EXPECT_EQ(r.err, "");
            }
        }
    }
}

// --- The cipher a hex key's length names ----------------------------------------------------------

// 16, 32 or 48 digits name des, des-ede and des-ede3: the bytes are openssl's for that cipher,
// with no warning, and kcv and mac take the length the same way. --cipher still decides, and
// 32 digits under mac warn: they could be the K K' of the retail MAC.
TEST(VdesInference, HexKeyLengthNamesTheCipher) {
    REQUIRE_OPENSSL();
    const std::string plain = CliTest::RandomText(77, 9);
    for (const auto& [cipher, key] : Keys) {
        SCOPED_TRACE(cipher);
        const std::map<std::string, std::string> env = {{"K", key}};
        const std::string openssl_name = cipher == "des" ? "-des-cbc" : "-" + cipher + "-cbc";
        const Result theirs = Openssl(openssl_name, {"-K", key, "-iv", IvHex}, plain);
        ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
        const Result ours = Vdes({"encrypt", "-f", "--key-hex", "env:K", "--iv-hex", IvHex}, plain, env);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        EXPECT_EQ(Hex(ours.out), Hex(theirs.out));
        EXPECT_EQ(ours.err, "");
        const Result back = Vdes({"decrypt", "--key-hex", "env:K", "--iv-hex", IvHex}, theirs.out, env);
        ASSERT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(back.out, plain);

        const Result zero = Openssl(cipher == "des" ? "-des-ecb" : "-" + cipher, {"-K", key, "-nopad"}, std::string(8, '\0'));
        const Result kcv = Vdes({"kcv", "--key-hex", "env:K"}, "", env);
        ASSERT_EQ(kcv.exit_code, 0) << kcv.err;
        EXPECT_EQ(kcv.out, Hex(zero.out.substr(0, 3)) + "\n");

        const Result mac = Vdes({"mac", "--key-hex", "env:K", "--iv-hex", "0000000000000000"}, plain, env);
        ASSERT_EQ(mac.exit_code, 0) << mac.err;
        // The CBC-MAC is the last block of the CBC encryption under a zero IV.
        const Result cbc = Openssl(openssl_name, {"-K", key, "-iv", "0000000000000000"}, plain);
        EXPECT_EQ(mac.out, Hex(cbc.out.substr(cbc.out.size() - 8)) + "\n");
        EXPECT_EQ(mac.err.find("--alg retail") != std::string::npos, cipher == "des-ede") << mac.err;
    }
    // --cipher says otherwise: the key must be that cipher's.
    const Result named = Vdes({"encrypt", "--cipher", "des", "--key-hex", "env:K", "--iv-hex", IvHex}, plain,
                              {{"K", Keys.at("des-ede3")}});
    EXPECT_EQ(named.exit_code, 2);
    EXPECT_NE(named.err.find("is not 16 hex digits"), std::string::npos) << named.err;
    // A text key is des's, whatever its length, as before.
    const Result text = Vdes({"encrypt", "--key-text", "env:K", "--iv-hex", IvHex}, plain, {{"K", Keys.at("des-ede3")}});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const Result text_theirs = Openssl("-des-cbc", {"-K", Hex(Keys.at("des-ede3").substr(0, 8)), "-iv", IvHex}, plain);
    EXPECT_EQ(Hex(text.out), Hex(text_theirs.out));
}

// --- openssl's cipher names -----------------------------------------------------------------------

// --cipher takes openssl's names: one with a mode sets the mode, one without leaves it to -m (cbc
// by default, as des-ede has always meant here); a conflict with -m is refused.
TEST(VdesInference, OpensslCipherNamesAndTheirModes) {
    REQUIRE_OPENSSL();
    const std::string plain = CliTest::RandomText(40, 10);
    struct Case {
        Args vdes;
        std::string openssl;  // the same cipher and mode as openssl enc names them
        std::string key;
    };
    const Case cases[] = {
        {{"--cipher", "des3"}, "-des3", "des-ede3"},
        {{"--cipher", "des-ede3-cbc"}, "-des-ede3-cbc", "des-ede3"},
        {{"--cipher", "DES-EDE3-CBC", "-m", "cbc"}, "-des-ede3-cbc", "des-ede3"},
        {{"--cipher", "des-ede3-ecb"}, "-des-ede3", "des-ede3"},
        {{"--cipher", "des-ede"}, "-des-ede-cbc", "des-ede"},
        {{"--cipher", "des-ede", "-m", "ofb", "--padding", "none"}, "-des-ede-ofb", "des-ede"},
        {{"--cipher", "des-ede-cfb", "--padding", "none"}, "-des-ede-cfb", "des-ede"},
        {{"--cipher", "des-cfb8", "--padding", "none"}, "-des-cfb8", "des"},
        {{"--cipher", "des-cfb64", "--padding", "none"}, "-des-cfb", "des"},
        {{"--cipher", "des"}, "-des-cbc", "des"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openssl);
        const std::string& key = Keys.at(c.key);
        const bool ecb = c.openssl == "-des-ede3";
        const bool stream = c.vdes.back() == "none";
        Args theirs{"-K", key};
        if (!ecb) theirs = Concat(theirs, {"-iv", IvHex});
        if (stream) theirs.push_back("-nopad");
        const Result made = Openssl(c.openssl, theirs, plain);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        Args ours = Concat({"--key-hex", "env:K"}, c.vdes);
        if (!ecb) ours = Concat(ours, {"--iv-hex", IvHex});
        const Result enc = Vdes(Concat({"encrypt", "-f"}, ours), plain, {{"K", key}});
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        EXPECT_EQ(Hex(enc.out), Hex(made.out));
        EXPECT_EQ(enc.err, "");
    }
    for (const Args& refused : {Args{"--cipher", "des-ede3-cbc", "-m", "ecb"}, Args{"--cipher", "des-cfb8", "-m", "cfb"},
                                Args{"--cipher", "aes-128-cbc"}, Args{"--cipher", "des-ede3-xts"}}) {
        SCOPED_TRACE(refused[1]);
        const Result r = Vdes(Concat({"encrypt", "-f", "--key-hex", "env:K", "--iv-hex", IvHex}, refused), plain,
                              {{"K", Keys.at("des-ede3")}});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(refused[1]), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// --- Text that looks like hex ---------------------------------------------------------------------

// An --iv or a key text of 16 hex digits is still text (folded onto 8 bytes, as always); a
// warning names the option for hex, except under -q.
TEST(VdesInference, TextThatLooksLikeHexIsTextWithAWarning) {
    REQUIRE_OPENSSL();
    const std::string plain = CliTest::RandomText(30, 11);
    const std::string text = "1122334455667788";
    std::string folded(8, '\0');  // the component's fold: byte i into byte i mod 8
    for (std::size_t i = 0; i < text.size(); ++i) folded[i % 8] = static_cast<char>(folded[i % 8] ^ text[i]);
    struct Case {
        Args vdes;
        Args openssl;
        std::string warning;
    };
    const Case cases[] = {
        {{"--key-hex", "env:K", "--iv", text}, {"-K", Keys.at("des"), "-iv", Hex(folded)}, "give --iv-hex 1122334455667788"},
        {{"-k", "env:T", "--iv-hex", IvHex}, {"-K", Hex(folded), "-iv", IvHex}, "give --key-hex env:T"},
        {{"--key-text", "env:T", "--iv-hex", IvHex}, {"-K", Hex(text.substr(0, 8)), "-iv", IvHex}, "give --key-hex env:T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const Result theirs = Openssl("-des-cbc", c.openssl, plain);
        ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
        const std::map<std::string, std::string> env = {{"K", Keys.at("des")}, {"T", text}};
        const Result ours = Vdes(Concat({"encrypt", "-f"}, c.vdes), plain, env);
        ASSERT_EQ(ours.exit_code, 0) << ours.err;
        EXPECT_EQ(Hex(ours.out), Hex(theirs.out));
        EXPECT_NE(ours.err.find(c.warning), std::string::npos) << ours.err;
        if (c.vdes[0] != "--key-hex") {
            EXPECT_EQ(ours.err.find(text), std::string::npos) << "the key was shown: " << ours.err;
        }
        const Result quiet = Vdes(Concat({"encrypt", "-f", "-q"}, c.vdes), plain, env);
        EXPECT_EQ(quiet.out, ours.out);
        EXPECT_EQ(quiet.err, "");
    }
    // Not hex of a key's length: no warning.
    const Result plain_text = Vdes({"encrypt", "-f", "-k", "env:T", "--iv", "112233445566778"}, plain, {{"T", "0123456789ABCDE"}});
    ASSERT_EQ(plain_text.exit_code, 0) << plain_text.err;
    EXPECT_EQ(plain_text.err, "");
}

// The key typed at the prompt is text as well; one of 16 hex digits gets the warning.
TEST(VdesInference, HexTypedAtTheKeyPromptIsTextWithAWarning) {
    REQUIRE_OPENSSL();
    try {
        CliTest::Pty probe;
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no pseudo-terminal: " << error.what();
    }
    const TempDir dir;
    const std::string plain = CliTest::RandomText(20, 12);
    CliTest::WriteFile(dir / "plain", plain);
    const std::string typed = "0123456789abcdef";
    CliTest::Pty pty;
    Options options;
    options.terminal = pty.SlaveName();
    CliTest::Process process({VDES_BINARY, "encrypt", "--iv-hex", IvHex, "-i", dir / "plain", "-o", dir / "out"}, options);
    for (const std::string prompt : {"Key: ", "Key again: "}) {
        const std::string screen = pty.ReadUntil(prompt, 5000);
        ASSERT_NE(screen.find(prompt), std::string::npos) << screen;
        pty.Type(typed + "\n");
    }
    const Result r = process.Wait();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("the key from prompt is 16 hex digits, read as text (folded onto 8 bytes): for a key in hex, "
                         "give --key-hex prompt"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(typed), std::string::npos) << "the typed key was shown: " << r.err;
    std::string folded(8, '\0');
    for (std::size_t i = 0; i < typed.size(); ++i) folded[i % 8] = static_cast<char>(folded[i % 8] ^ typed[i]);
    const Result theirs = Openssl("-des-cbc", {"-K", Hex(folded), "-iv", IvHex}, plain);
    EXPECT_EQ(Hex(CliTest::ReadFile(dir / "out")), Hex(theirs.out));
}

// --- Inputs that look like another format ---------------------------------------------------------

// A passphrase file given a key, base64 given as raw bytes: the refusal names the option to add;
// where the options still decrypt (no padding to check), the bytes are those the options give and
// a warning says what the input looks like.
TEST(VdesInference, InputThatLooksLikeAnotherFormatIsNamed) {
    REQUIRE_OPENSSL();
    const TempDir dir;
    const std::string plain = CliTest::RandomText(50, 13);
    const std::string salted = OpensslPassFile("-des-ede3-cbc", {"-pbkdf2"}, plain);
    const Result b64 = Openssl("-des-ede3-cbc", {"-pbkdf2", "-pass", "env:P", "-a"}, plain);
    ASSERT_EQ(b64.exit_code, 0) << b64.err;
    const Result b64_keyed = Openssl("-des-cbc", {"-K", Keys.at("des"), "-iv", IvHex, "-a"}, std::string(40, 'x'));
    ASSERT_EQ(b64_keyed.exit_code, 0) << b64_keyed.err;
    CliTest::WriteFile(dir / "salted", salted);
    CliTest::WriteFile(dir / "b64", b64.out);
    CliTest::WriteFile(dir / "b64keyed", b64_keyed.out);
    const std::map<std::string, std::string> env = {{"K", Keys.at("des")}};
    const Args key{"--key-hex", "env:K", "--iv-hex", IvHex};
    struct Case {
        Args args;
        std::string file;
        std::string hint;
    };
    const Case cases[] = {
        {Concat({"decrypt"}, key), "salted", "this looks like an openssl passphrase file (it starts with \"Salted__\"): add --pass"},
        {{"decrypt", "-k", "env:K", "--iv", "abc"}, "salted", "add --pass SOURCE instead of the key and IV"},
        {{"decrypt", "--pass", "env:P"}, "b64", "this looks like an openssl passphrase file in base64 (openssl enc -a): add -a"},
        {Concat({"decrypt"}, key), "b64", "in base64 (openssl enc -a): add -a and --pass SOURCE"},
        {Concat({"decrypt"}, key), "b64keyed", "this looks like base64 (openssl enc -a): add -a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.hint);
        const Result from_file = Vdes(Concat(c.args, {"-i", dir / c.file}), "", env);
        EXPECT_EQ(from_file.exit_code, 4);
        EXPECT_EQ(from_file.out, "");
        EXPECT_NE(from_file.err.find(c.hint), std::string::npos) << from_file.err;
        const Result from_pipe = Vdes(c.args, CliTest::ReadFile(dir / c.file), env);
        EXPECT_EQ(from_pipe.exit_code, 4);
        EXPECT_NE(from_pipe.err.find(c.hint), std::string::npos) << from_pipe.err;
    }
    // The hint is what it says: each option added decrypts.
    EXPECT_EQ(Vdes({"decrypt", "--pass", "env:P", "-i", dir / "salted"}).out, plain);
    EXPECT_EQ(Vdes({"decrypt", "-a", "--pass", "env:P", "-i", dir / "b64"}).out, plain);
    EXPECT_EQ(Vdes(Concat({"decrypt", "-a", "-i", dir / "b64keyed"}, key), "", env).out, std::string(40, 'x'));
    // No padding to check: decrypted as asked (the same bytes as under -q), and said.
    const Args stream = Concat({"decrypt", "-m", "ofb", "--padding", "none", "-i", dir / "salted"}, key);
    const Result warned = Vdes(stream, "", env);
    ASSERT_EQ(warned.exit_code, 0) << warned.err;
    EXPECT_EQ(warned.out.size(), salted.size());
    EXPECT_NE(warned.err.find("decrypted as the options say, but this looks like an openssl passphrase file"),
              std::string::npos)
        << warned.err;
    const Result quiet = Vdes(Concat(stream, {"-q"}), "", env);
    EXPECT_EQ(quiet.out, warned.out);
    EXPECT_EQ(quiet.err, "");
}

// --- The retail MAC -------------------------------------------------------------------------------

// mac --alg retail takes ANSI X9.19's zero padding and zero IV by default (ISO/IEC 9797-1's
// example: A1C72E74EA3FA9B6); --expect gives the width when --bits does not.
TEST(VdesInference, RetailMacDefaultsAreX919sAndExpectGivesTheWidth) {
    const std::map<std::string, std::string> env = {{"K", Keys.at("des-ede")}};
    const std::string data = "Now is the time for all ";
    const Args retail{"mac", "--alg", "retail", "--key-hex", "env:K"};
    struct Case {
        Args extra;
        int exit_code;
        std::string out;
    };
    const Case cases[] = {
        {{}, 0, "A1C72E74EA3FA9B6\n"},
        {{"--padding", "zero", "--iv-hex", "0000000000000000"}, 0, "A1C72E74EA3FA9B6\n"},
        {{"--bits", "32"}, 0, "A1C72E74\n"},
        {{"--expect", "A1C72E74"}, 0, ""},
        {{"--expect", "a1c72e74ea3fa9b6"}, 0, ""},
        {{"--expect", "A1C72E75"}, 1, ""},
        {{"--expect", "A1C72E74", "--bits", "64"}, 2, ""},
        {{"--expect", "A1C72E7"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.extra));
        const Result r = Vdes(Concat(retail, c.extra), data, env);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // Another padding named is that padding: pkcs7 adds a block, so the MAC differs.
    const Result pkcs7 = Vdes(Concat(retail, {"--padding", "pkcs7"}), data, env);
    ASSERT_EQ(pkcs7.exit_code, 0) << pkcs7.err;
    EXPECT_NE(pkcs7.out, "A1C72E74EA3FA9B6\n");
    // The CBC-MAC still asks for its IV.
    const Result cbc = Vdes({"mac", "--key-hex", "env:K", "--cipher", "des-ede"}, data, env);
    EXPECT_EQ(cbc.exit_code, 2);
    EXPECT_NE(cbc.err.find("needs an IV"), std::string::npos) << cbc.err;
}

}  // namespace
