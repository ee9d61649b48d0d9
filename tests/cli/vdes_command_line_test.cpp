// SPDX-License-Identifier: MIT
// vdes's command line as a person meets it: help, version, unknown commands and stray arguments,
// warnings, and output that cannot be written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "des/des.h"
#include "des/engine_path.h"
#include "tests/cli/vdes_run.h"
#include "tools/vdes/command_line/help_formatter.h"
#include "tools/vdes/command_line/nearest_name.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::Vdes;

const std::vector<std::string> Commands{"encrypt", "decrypt", "mac", "encode", "decode", "kcv", "version", "completion", "help"};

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

// --- Help wrapped to the width ------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) stop = text.size();
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(VdesHelpWrap, ContinuedLinesHangUnderTheirTextColumn) {
    struct Case {
        std::string name, line;
        std::size_t width;
        std::string wrapped;
    };
    for (const Case& c : std::vector<Case>{
             {"OptionDescription", "  --iv-hex HEX    IV as 16 hex digits; instead of --iv", 40,
              "  --iv-hex HEX    IV as 16 hex digits;\n                  instead of --iv"},
             {"ExitCode", "  3      I/O: an input cannot be read or written", 30,
              "  3      I/O: an input cannot\n         be read or written"},
             {"Prose", "IN and OUT are paths, or - for standard input", 20, "IN and OUT are\npaths, or - for\nstandard input"},
             {"NoColumnInTheFirstHalf", "  vdes mac -k env:KEY   --iv x -i order.txt", 24,
              "  vdes mac -k env:KEY\n  --iv x -i order.txt"},
             {"LongWordKeptWhole", "  -f     aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b", 20, "  -f     aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n         b"},
             {"FitsAlready", "  -q     quiet", 20, "  -q     quiet"},
             {"ExactlyTheWidth", "12345 789", 9, "12345 789"},
             {"EmptyLinesKept", "a\n\nb\n", 40, "a\n\nb\n"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vdes::WrapHelp(c.line, c.width), c.wrapped);
    }
}

// Every help, as a pipe gets it (80 columns), at the width COLUMNS asks for, and on a terminal at
// its width: no line is wider, and no word is lost or split.
TEST(VdesHelpWrap, EveryHelpFitsTheWidthWithEveryWord) {
    std::vector<std::vector<std::string>> calls{{"--help"}};
    for (const std::string& command : Commands) calls.push_back({"help", command});
    std::map<std::string, std::size_t> widest_of_all;  // by COLUMNS: the room is used
    for (const auto& call : calls) {
        SCOPED_TRACE(call.back());
        Options wide;
        wide.env = {{"COLUMNS", "1000"}};
        const std::string unwrapped = Vdes(call, wide).out;
        ASSERT_FALSE(unwrapped.empty());
        struct Width {
            std::string columns;
            std::size_t expected;
        };
        for (const Width& w : std::vector<Width>{{"", 80}, {"50", 50}, {"not a number", 80}, {"12", 40}}) {
            Options options;
            if (w.columns.empty())
                options.unset_env = {"COLUMNS"};
            else
                options.env = {{"COLUMNS", w.columns}};
            const Result r = Vdes(call, options);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(Words(r.out), Words(unwrapped)) << w.columns;
            std::size_t widest = 0;
            for (const std::string& line : Lines(r.out)) {
                // Wider only where a single word cannot fit the room.
                if (line.size() > w.expected) EXPECT_EQ(Words(line).size(), 1u) << "COLUMNS=" << w.columns << ": " << line;
                else widest = std::max(widest, line.size());
            }
            widest_of_all[w.columns] = std::max(widest_of_all[w.columns], widest);
        }
    }
    for (const auto& [columns, widest] : widest_of_all) EXPECT_GE(widest + 5, columns == "50" ? 50u : columns == "12" ? 40u : 80u) << columns;
    // A terminal of 64 columns.
    CliTest::Pty pty;
    pty.SetWidth(64);
    Options options;
    options.unset_env = {"COLUMNS"};
    options.terminal = pty.SlaveName();
    options.stdout_to_terminal = true;
    CliTest::Process vdes({VDES_BINARY, "help", "encrypt"}, options);
    const Result r = vdes.Wait();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string screen = pty.ReadUntil("man vdes.", 5000);
    ASSERT_NE(screen.find("Usage: vdes encrypt"), std::string::npos) << screen;
    for (const std::string& line : Lines(screen, "\r\n")) EXPECT_LE(line.size(), 64u) << line;
}

TEST(VdesNearestName, SuggestsWhatATypoOrAnOpensslSpellingMeant) {
    const std::vector<std::string> options{"--in", "--out", "--iv", "--iv-hex", "--key", "--key-hex", "--key-text",
                                           "--pass", "--padding", "--md", "--progress", "--no-progress", "-i", "-k", "-a"};
    struct Case {
        std::string typed;
        std::vector<std::string> nearest;
    };
    for (const Case& c : std::vector<Case>{
             {"--iv-hexx", {"--iv-hex"}},
             {"--iv-hx", {"--iv-hex"}},
             {"--kye-hex", {"--key-hex"}},         // neighbours swapped
             {"-pass", {"--pass"}},                // openssl's spelling
             {"-iv", {"--iv"}},
             {"--k", {"-k"}},
             {"--paddin", {"--padding"}},
             {"--progres", {"--progress"}},
             {"--key-tex", {"--key-hex", "--key-text"}},  // two at the same distance, in table order
             {"--keyy", {"--key"}},
             {"--prog", {"--progress"}},           // a cut-off name
             {"--nopad", {}},
             {"--x", {}},
             {"--zz", {}},
             {"--frobnicate", {}},
         }) {
        EXPECT_EQ(Vdes::NearestNames(c.typed, options), c.nearest) << c.typed;
    }
    EXPECT_EQ(Vdes::DidYouMean({}), "");
    EXPECT_EQ(Vdes::DidYouMean({"--iv"}), "did you mean --iv?");
    EXPECT_EQ(Vdes::DidYouMean({"--a", "--b", "--c"}), "did you mean --a, --b or --c?");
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

const char* const CommandList = "encrypt, decrypt, mac, encode, decode, kcv, version, completion, help";

INSTANTIATE_TEST_SUITE_P(
    Vdes, UsageErrors,
    testing::ValuesIn(std::vector<UsageCase>{
        {"UnknownCommand", {"frobnicate"}, std::string("unknown command 'frobnicate'; the commands are ") + CommandList},
        {"UnknownCommandAfterAnOption", {"-V", "frobnicate"}, "unknown command 'frobnicate'"},
        {"UnknownHelpTopic", {"help", "frobnicate"}, "unknown command 'frobnicate'"},
        // Something that does not look like a command word may be a key typed in the wrong place.
        {"KeyTypedAsCommand", {"hunter2 is my key"}, "unknown command (not shown)"},
        {"NoCommand", {}, std::string("a command is required: ") + CommandList},
        {"StrayArgument", {"kcv", "-k", "env:VDES_TEST_KEY", "hunter2"}, "argument 4 is not expected here (its text is not shown: it could be a key; see vdes help kcv)"},
        {"StrayAfterInput", {"encode", "-i", "-", "hunter2", "-o", "-"}, "argument 4 is not expected"},
        {"StrayBeforeOptions", {"kcv", "hunter2", "-k", "env:VDES_TEST_KEY"}, "argument 2 is not expected"},
        // The same text as an option's value just before it: the one left over is the later.
        {"StrayAfterEqualValue", {"kcv", "-k", "hunter2", "hunter2"}, "is not expected"},
        {"StrayAfterHelpTopic", {"help", "encrypt", "hunter2"}, "argument 3 is not expected"},
        {"UnknownOption", {"encrypt", "--nopad"}, "unknown option --nopad (see vdes help encrypt)"},
        {"UnknownOptionWithValue", {"encrypt", "--kee=hunter2"}, "unknown option --kee; did you mean --key? (see vdes help encrypt)"},
        {"UnknownOptionNearAnother", {"decrypt", "--iv-hexx", "00"}, "unknown option --iv-hexx; did you mean --iv-hex? (see vdes help decrypt)"},
        {"OpensslSpelling", {"decrypt", "-pass", "env:P"}, "unknown option -pass; did you mean --pass? (see vdes help decrypt)"},
        {"OptionOfAnotherCommand", {"kcv", "--expect", "00"}, "unknown option --expect (see vdes help kcv)"},
        {"UnknownTopLevelOption", {"--verison"}, "unknown option --verison; did you mean --version? (see vdes --help)"},
        {"MissingValueNamesTheCommand", {"mac", "--iv"}, "--iv: 1 required TEXT missing (see vdes help mac)"},
        {"MisspelledCommand", {"encrpyt"}, "unknown command 'encrpyt' (did you mean encrypt?); the commands are"},
        // "--" ends the options; what follows it is an argument, and the mac takes none.
        {"StrayAfterEndOfOptions", {"kcv", "-k", "env:VDES_TEST_KEY", "--", "hunter2"}, "argument 5 is not expected"},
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
