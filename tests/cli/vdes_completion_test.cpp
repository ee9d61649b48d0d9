// SPDX-License-Identifier: MIT
// vdes's bash completion: the script the build installs is the one the tool makes from its own
// options; bash loads it, and it completes commands, options and their values as a user types.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/cli/vdes_run.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::Vdes;

// What the completion offers for `line` (the text before the cursor), one word a line, from the
// script at `script` sourced into a bash without any other completion loaded.
std::vector<std::string> Complete(const std::string& line, const Options& options = {}) {
    const std::string driver = R"(source "$0" || exit 9
COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDBREAKS=$' \t\n"'\''><=;|&(:'
_vdes
printf '%s\n' "${COMPREPLY[@]}")";
    const Result r = CliTest::Run({"bash", "--norc", "--noprofile", "-c", driver, VDES_BASH_COMPLETION, line}, options);
    EXPECT_EQ(r.exit_code, 0) << line << ": " << r.err;
    EXPECT_EQ(r.err, "") << line;
    std::vector<std::string> words;
    std::istringstream in(r.out);
    for (std::string word; std::getline(in, word);)
        if (!word.empty()) words.push_back(word);
    return words;
}

TEST(VdesCompletion, TheBuiltScriptIsTheToolsOwnAndBashTakesIt) {
    const Result made = Vdes({"completion", "bash"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(CliTest::ReadFile(VDES_BASH_COMPLETION), made.out);
    const Result loaded =
        CliTest::Run({"bash", "--norc", "--noprofile", "-c", "source \"$0\" && complete -p vdes", VDES_BASH_COMPLETION});
    EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "complete -o bashdefault -o default -F _vdes vdes\n");
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{"completion"}, {"completion", "zsh"}}) {
        const Result r = Vdes(wrong);
        EXPECT_EQ(r.exit_code, 2) << wrong.back();
        EXPECT_EQ(r.out, "");
    }
}

TEST(VdesCompletion, CompletesCommandsOptionsAndValues) {
    Options options;
    options.env = {{"VDES_COMPLETION_TEST_KEY", "x"}};
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    for (const Case& c : std::vector<Case>{
             {"vdes enc", {"encrypt", "encode"}},
             {"vdes -V de", {"decrypt", "decode"}},  // after a top-level option
             {"vdes --vers", {"--version"}},
             {"vdes encrypt --iv", {"--iv", "--iv-hex", "--iv-prefix"}},
             {"vdes mac --iv", {"--iv", "--iv-hex"}},
             {"vdes encrypt -i in.txt --ci", {"--cipher"}},
             {"vdes encrypt --cipher ", {"des", "des-ede", "des-ede3"}},
             {"vdes decrypt -m cf", {"cfb", "cfb8"}},
             {"vdes decrypt --padding iso", {"iso7816", "iso10126"}},
             {"vdes encrypt --padding m", {"mcrypt"}},
             {"vdes decrypt --md sha", {"sha1", "sha256", "sha512"}},
             {"vdes encrypt --kdf pb", {"pbkdf2", "pbes1-md5"}},
             {"vdes mac --alg ", {"cbc", "retail"}},
             {"vdes kcv -k ", {"env:", "file:", "fd:", "prompt"}},
             // After "env:" bash replaces what follows the colon: the names alone.
             {"vdes decrypt --pass env:VDES_COMPLETION_TEST_K", {"VDES_COMPLETION_TEST_KEY"}},
             {"vdes help en", {"encrypt", "encode"}},
             {"vdes kcv --key-", {"--key-hex", "--key-text"}},
             {"vdes mac --ou", {}},       // mac writes no file
             {"vdes frobnicate --", {}},  // no such command
             {"vdes encrypt ", {}},       // FILE...: bash's own file names
         }) {
        EXPECT_EQ(Complete(c.line, options), c.words) << c.line;
    }
    // file: completes file names after the colon.
    const CliTest::TempDir dir;
    CliTest::WriteFile(dir / "des.key", "");
    EXPECT_EQ(Complete("vdes decrypt --key-hex file:" + dir / "des.k"), std::vector<std::string>{dir / "des.key"});
}

// Every option a command's help shows is offered after "--" or "-", and every value offered for
// --cipher, --mode, --padding and --md is one that vdes takes.
TEST(VdesCompletion, OffersEveryOptionOfTheHelpAndOnlyValuesTheToolTakes) {
    for (const char* command : {"encrypt", "decrypt", "mac", "encode", "decode", "kcv", "version", "completion", "help"}) {
        Options wide;
        wide.env = {{"COLUMNS", "1000"}};
        // The option lines of the help: "  -i,--in IN   input file".
        std::istringstream help(Vdes({"help", command}, wide).out);
        std::vector<std::string> shown;
        for (std::string line; std::getline(help, line);) {
            if (line.rfind("  -", 0) != 0) continue;
            std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
            for (std::string name; std::getline(names, name, ',');) shown.push_back(name);
        }
        ASSERT_FALSE(shown.empty()) << command;
        const std::vector<std::string> offered = Complete(std::string("vdes ") + command + " -");
        const std::set<std::string> completed(offered.begin(), offered.end());
        for (const std::string& name : shown) EXPECT_TRUE(completed.count(name)) << command << " " << name;
        EXPECT_TRUE(completed.count("--help")) << command;
    }
    Options options;
    options.env = {{"K", "0123456789abcdeffedcba98765432100011223344556677"}};
    options.input = "sixteen bytes!!!";
    for (const std::string& cipher : Complete("vdes encrypt --cipher ")) {
        const std::string digits = cipher == "des" ? "16" : cipher == "des-ede" ? "32" : "48";
        Options with_key = options;
        with_key.env["K"] = with_key.env["K"].substr(0, std::stoul(digits));
        const Result r = Vdes({"encrypt", "--cipher", cipher, "--key-hex", "env:K", "--iv", "x"}, with_key);
        EXPECT_EQ(r.exit_code, 0) << cipher << ": " << r.err;
    }
    options.env["K"] = "0123456789abcdef";
    for (const std::string& mode : Complete("vdes encrypt -m "))
        EXPECT_EQ(Vdes({"encrypt", "-m", mode, "--key-hex", "env:K", "--iv", "x", "-q"}, options).exit_code, 0) << mode;
    for (const std::string& padding : Complete("vdes encrypt --padding "))
        EXPECT_EQ(Vdes({"encrypt", "--padding", padding, "--key-hex", "env:K", "--iv", "x"}, options).exit_code, 0) << padding;
    options.env["P"] = "passphrase";
    for (const std::string& md : Complete("vdes encrypt --md "))
        EXPECT_EQ(Vdes({"encrypt", "--md", md, "--kdf", "evp", "--pass", "env:P"}, options).exit_code, 0) << md;
    for (const std::string& alg : Complete("vdes mac --alg ")) {
        options.env["K"] = alg == "retail" ? "0123456789abcdeffedcba9876543210" : "0123456789abcdef";
        EXPECT_EQ(Vdes({"mac", "--alg", alg, "--key-hex", "env:K", "--iv-hex", "0000000000000000"}, options).exit_code, 0) << alg;
    }
}

}  // namespace
