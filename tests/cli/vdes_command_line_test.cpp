// SPDX-License-Identifier: MIT
// vdes's command line as a person meets it: help, version, unknown commands and stray arguments,
// warnings, and output that cannot be written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include "des/des.h"
#include "des/engine_path.h"
#include "tests/cli/vdes_run.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::Vdes;

const std::vector<std::string> Commands{"encrypt", "decrypt", "mac", "encode", "decode", "kcv", "version", "help"};

Options WithKey() {
    Options options;
    options.env = {{"VDES_TEST_KEY", "Zebra-Key-31337"}};
    return options;
}

TEST(VdesCommandLine, VersionHelpAndTheirCommandFormsAgree) {
    const Result version = Vdes({"version"});
    ASSERT_EQ(version.exit_code, 0) << version.err;
    EXPECT_EQ(version.out, "vdes " VDES_VERSION " (TDES component " + Des::TDES(nullptr).GetVersion() + ")\nengine: " +
                               Des::EngineInUse() + "\n");
    for (const char* flag : {"--version", "-V"}) {
        const Result r = Vdes({flag});
        EXPECT_EQ(r.exit_code, 0) << flag;
        EXPECT_EQ(r.out, version.out) << flag;
    }

    const Result help = Vdes({"--help"});
    ASSERT_EQ(help.exit_code, 0);
    EXPECT_EQ(Vdes({"help"}).out, help.out);
    EXPECT_EQ(Vdes({"-h"}).out, help.out);
    // The top level lists every command and carries the footer the commands leave out.
    for (const std::string& command : Commands) EXPECT_NE(help.out.find("\n  " + command + " "), std::string::npos) << command;
    for (const char* part : {"env:NAME", "Exit codes:", "128+N"}) EXPECT_NE(help.out.find(part), std::string::npos) << part;

    for (const std::string& command : Commands) {
        SCOPED_TRACE(command);
        const Result own = Vdes({command, "--help"});
        ASSERT_EQ(own.exit_code, 0);
        EXPECT_EQ(Vdes({"help", command}).out, own.out);
        EXPECT_NE(own.out.find("Usage: vdes " + command), std::string::npos) << own.out;
        const std::size_t examples = own.out.find("Examples:\n  ");
        ASSERT_NE(examples, std::string::npos) << own.out;
        EXPECT_TRUE(std::regex_search(own.out.substr(examples), std::regex("vdes " + command + "[ \n]"))) << own.out;
        EXPECT_EQ(own.out.find("Exit codes:"), std::string::npos) << "the footer is repeated:\n" << own.out;
        EXPECT_EQ(own.out.find("env:NAME"), std::string::npos) << "the footer is repeated:\n" << own.out;
    }
}

// A command's help names its own options and none of another's.
TEST(VdesCommandLine, EachCommandsHelpShowsItsOwnOptions) {
    struct Case {
        std::string command;
        std::vector<std::string> has, lacks;
    };
    for (const Case& c : std::vector<Case>{
             {"encrypt", {"--in", "--out", "--mode", "--key", "--key-hex", "--iv", "--iv-hex", "--text", "--force"}, {"--expect"}},
             {"decrypt", {"--in", "--out", "--key", "--iv", "--text"}, {"--expect"}},
             {"mac", {"--in", "--key", "--iv-hex", "--expect"}, {"--out", "--text"}},
             {"encode", {"--in", "--out", "--progress"}, {"--key", "--mode"}},
             {"kcv", {"--key", "--key-hex"}, {"--in", "--iv"}},
         }) {
        const std::string help = Vdes({c.command, "--help"}).out;
        for (const std::string& option : c.has) EXPECT_NE(help.find(option + " "), std::string::npos) << c.command << " " << option;
        for (const std::string& option : c.lacks) EXPECT_EQ(help.find(option + " "), std::string::npos) << c.command << " " << option;
    }
}

TEST(VdesCommandLine, HelpTextsSpeakTheUsersLanguage) {
    std::vector<std::vector<std::string>> calls{{"--help"}};
    for (const std::string& command : Commands) calls.push_back({command, "--help"});
    for (const auto& call : calls) {
        const std::string help = Vdes(call).out;
        ASSERT_FALSE(help.empty()) << call[0];
        for (const char* noise : {"Excludes", "smEncode", "smNormal", "component folds", "SUBCOMMAND", "Print this help message"})
            EXPECT_EQ(help.find(noise), std::string::npos) << "'" << noise << "' in the help of " << call[0] << ":\n" << help;
    }
}

// --- Mistakes on the command line: exit 2, one line, and nothing typed by mistake repeated -------

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string message;  // part of the one line on stderr
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageErrors : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitTwoWithOneLineThatRepeatsNoStrayText) {
    const UsageCase& c = GetParam();
    const Result r = Vdes(c.args, WithKey());
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
}

const char* const CommandList = "encrypt, decrypt, mac, encode, decode, kcv, version, help";

INSTANTIATE_TEST_SUITE_P(
    Vdes, UsageErrors,
    testing::ValuesIn(std::vector<UsageCase>{
        {"UnknownCommand", {"frobnicate"}, std::string("unknown command 'frobnicate'; the commands are ") + CommandList},
        {"UnknownCommandAfterAnOption", {"-V", "frobnicate"}, "unknown command 'frobnicate'"},
        {"UnknownHelpTopic", {"help", "frobnicate"}, "unknown command 'frobnicate'"},
        // Something that does not look like a command word may be a key typed in the wrong place.
        {"KeyTypedAsCommand", {"hunter2 is my key"}, "unknown command (not shown)"},
        {"NoCommand", {}, std::string("a command is required: ") + CommandList},
        {"StrayArgument", {"kcv", "-k", "env:VDES_TEST_KEY", "hunter2"}, "argument 4 is not expected"},
        {"StrayAfterInput", {"encode", "-i", "-", "hunter2", "-o", "-"}, "argument 4 is not expected"},
        {"StrayBeforeOptions", {"mac", "hunter2", "-k", "env:VDES_TEST_KEY", "--iv", "x"}, "argument 2 is not expected"},
        // The same text as an option's value just before it: the one left over is the later.
        {"StrayAfterEqualValue", {"kcv", "-k", "hunter2", "hunter2"}, "is not expected"},
        {"StrayAfterHelpTopic", {"help", "encrypt", "hunter2"}, "argument 3 is not expected"},
        {"UnknownOption", {"encrypt", "--nopad"}, "unknown option --nopad"},
        {"UnknownOptionWithValue", {"encrypt", "--kee=hunter2"}, "unknown option --kee"},
        // "--" ends the options; what follows it is an argument, and the mac takes none.
        {"StrayAfterEndOfOptions", {"mac", "-k", "env:VDES_TEST_KEY", "--iv", "x", "--", "hunter2"}, "argument 7 is not expected"},
    }),
    [](const testing::TestParamInfo<UsageCase>& param) { return param.param.name; });

// "--" ends the options: a FILE whose name starts with a dash.
TEST(VdesCommandLine, DoubleDashEndsTheOptions) {
    const CliTest::TempDir dir;
    CliTest::WriteFile(dir / "-dash", "plain text");
    const Result r = CliTest::Run({"sh", "-c", "cd \"$1\" && exec \"$2\" encrypt -k env:VDES_TEST_KEY --iv x -- -dash", "sh",
                                   dir / "", VDES_BINARY},
                                  WithKey());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "-dash.des").size(), 16u);
}

// --- Warnings ---------------------------------------------------------------------------------

TEST(VdesCommandLine, AnIvInEcbIsIgnoredWithAWarningUnlessQuiet) {
    Options options = WithKey();
    options.input = "sixteen bytes!!!";
    const std::vector<std::string> ecb{"encrypt", "-m", "ecb", "-k", "env:VDES_TEST_KEY"};
    const Result plain = Vdes(ecb, options);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    struct Case {
        std::vector<std::string> extra;
        std::string err;
    };
    for (const Case& c : std::vector<Case>{{{"--iv", "abc"}, "vdes: warning: ecb uses no IV; --iv is ignored\n"},
                                           {{"--iv-hex", "0123456789abcdef"}, "vdes: warning: ecb uses no IV; --iv-hex is ignored\n"},
                                           {{"--iv", "abc", "-q"}, ""},
                                           {{"--iv", "abc", "--quiet"}, ""}}) {
        std::vector<std::string> args = ecb;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Vdes(args, options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, c.err) << c.extra[0];
        EXPECT_EQ(r.out, plain.out) << "the IV changed an ECB ciphertext";
    }
    const Result cbc = Vdes({"encrypt", "-k", "env:VDES_TEST_KEY", "--iv", "abc"}, options);
    EXPECT_EQ(cbc.err, "") << "a warning where the IV is used";
}

// --- Output that cannot be written: exit 3, whatever the command ----------------------------------

TEST(VdesCommandLine, EveryFailedWriteOfStandardOutputIsExitThree) {
    Options options = WithKey();
    options.input = "some data";
    const std::string expected = std::string("vdes: cannot write standard output: ") + std::strerror(ENOSPC) + "\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"},
             {"help"},
             {"help", "encrypt"},
             {"encrypt", "--help"},
             {"--version"},
             {"version"},
             {"kcv", "-k", "env:VDES_TEST_KEY"},
             {"mac", "-k", "env:VDES_TEST_KEY", "--iv", "x"},
             {"encrypt", "-k", "env:VDES_TEST_KEY", "--iv", "x"},
             {"encode"},
         }) {
        const Result r = CliTest::VdesRedirected(">/dev/full", args, options);
        EXPECT_EQ(r.exit_code, 3) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err, expected) << args[0];
    }
}

}  // namespace
