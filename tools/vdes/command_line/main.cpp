// SPDX-License-Identifier: MIT
// vdes: the command line to DES and Triple DES (3DES): the library's cipher API, the component's
// formats and those of openssl enc.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string_view>

#include "tools/common/terminal_text.h"
#include "tools/vdes/command_line/cipher_arguments.h"
#include "tools/vdes/command_line/cipher_plan.h"
#include "tools/vdes/command_line/completion.h"
#include "tools/vdes/command_line/help_formatter.h"
#include "tools/vdes/command_line/nearest_name.h"
#include "tools/vdes/command_line/stray_argument.h"
#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/interrupt.h"
#include "tools/vdes/process/message.h"
#include "tools/vdes/process/secret_memory.h"
#include "tools/vdes/process/standard_streams.h"
#include "tools/vdes/run/commands.h"
#include "tools/vdes/run/engine_notice.h"

namespace {

using namespace Vdes;

// The top-level help's footer; each command's help ends with its examples and a pointer here.
constexpr const char* Footer = R"(Key SOURCE (the key itself is never accepted on the command line, where the
process list would show it):
  env:NAME   the value of environment variable NAME
  file:PATH  the first line of file PATH
  fd:N       the first line read from file descriptor N
  prompt     typed at the terminal without echo (twice when encrypting)
With no --key, --key-hex or --key-text, vdes prompts when there is a terminal and fails at once when not.

IN and OUT are paths, or - for standard input / output (the default). An output file appears only
when the work succeeded; -i FILE -o FILE works in place.

Exit codes:
  0      success
  1      mac --expect: the MAC does not match
  2      usage: unknown command or option, bad value, missing IV, raw ciphertext refused on a terminal
  3      I/O: an input cannot be read or an output cannot be written (a closed one included)
  4      the ciphertext is refused (length, padding, base64 or passphrase header wrong)
  5      no key or passphrase: its source is missing, unreadable or empty
  128+N  ended by signal N (130 SIGINT, 143 SIGTERM): the unfinished output is removed
A reader that stops early (vdes ... | head) ends vdes quietly, as it ends cat.

Run 'vdes help COMMAND' for the options of a command. See vdes(1).)";

constexpr const char* SeeAlso = "Key sources and exit codes: vdes --help, or man vdes.";

struct Parsed {
    CipherArguments cipher;
    CodecPlan codec;
    std::optional<std::string> kcv_cipher;
    std::optional<std::string> kcv_key, kcv_key_hex, kcv_key_text;
    std::string help_topic;
    std::string shell;
    bool progress = false;
    bool no_progress = false;
};

// --- Options that several commands share --------------------------------------------------------

void AddProgress(CLI::App& command, Parsed& parsed, bool files) {
    auto* on = command.add_flag("--progress", parsed.progress,
                                files ? "show a progress line on standard error (naming each FILE), and the summary of "
                                        "FILE... even when standard error is no terminal"
                                      : "show a progress line on standard error");
    auto* off = command.add_flag("--no-progress", parsed.no_progress,
                                 files ? "never show the progress line or the summary of FILE..." : "never show the progress line");
    on->excludes(off);
}

void AddExamples(CLI::App& command, const char* examples) {
    command.footer(std::string("Examples:\n") + examples + "\n\n" + SeeAlso);
}

// --- The commands, one function each: every option of a command is set up in its function -----

CLI::App* AddCipher(CLI::App& app, Parsed& parsed, Operation operation, const char* name, const char* description,
                    const char* examples) {
    auto* command = app.add_subcommand(name, description);
    AddCipherOptions(*command, operation, parsed.cipher);
    AddProgress(*command, parsed, operation != Operation::Mac);
    AddExamples(*command, examples);
    return command;
}

CLI::App* AddCodec(CLI::App& app, Parsed& parsed, const char* name, const char* description, const char* examples) {
    auto* command = app.add_subcommand(name, description);
    command->add_option("-i,--in", parsed.codec.in, "input file, - for standard input (the default)")->type_name("IN");
    command->add_option("-o,--out", parsed.codec.out, "output file, - for standard output (the default)")->type_name("OUT");
    AddProgress(*command, parsed, false);
    command->add_flag("-q,--quiet", parsed.codec.quiet, "no progress line");
    AddExamples(*command, examples);
    return command;
}

CLI::App* AddKcv(CLI::App& app, Parsed& parsed) {
    auto* command =
        app.add_subcommand("kcv", "print the key check value: the first 3 bytes of the key's encryption of a zero block");
    AddCipherChoice(*command, parsed.kcv_cipher);
    AddKeyOptions(*command, parsed.kcv_key, parsed.kcv_key_hex, parsed.kcv_key_text);
    AddExamples(*command, R"(  vdes kcv --key-hex file:des.key
  vdes kcv -k prompt)");
    return command;
}

CLI::App* AddVersion(CLI::App& app) {
    auto* command = app.add_subcommand("version", "print the versions of vdes and of the component (also vdes --version)");
    AddExamples(*command, "  vdes version\n  vdes --version");
    return command;
}

CLI::App* AddCompletion(CLI::App& app, Parsed& parsed) {
    auto* command = app.add_subcommand("completion", "print the completion script of vdes for SHELL (bash)");
    command->add_option("shell", parsed.shell, "bash, the one shell with a script")->type_name("SHELL")->required();
    AddExamples(*command, R"(  vdes completion bash > ~/.local/share/bash-completion/completions/vdes
  source <(vdes completion bash)     # in this shell only)");
    return command;
}

CLI::App* AddHelp(CLI::App& app, Parsed& parsed) {
    auto* command = app.add_subcommand("help", "show the help of vdes, or of COMMAND");
    command->add_option("command", parsed.help_topic, "the command to describe")->type_name("COMMAND");
    AddExamples(*command, R"(  vdes help
  vdes help encrypt)");
    return command;
}

// --- Running -------------------------------------------------------------------------------------

ProgressChoice Choice(const Parsed& parsed) {
    if (parsed.progress) return ProgressChoice::Always;
    if (parsed.no_progress) return ProgressChoice::Never;
    return ProgressChoice::Auto;
}

void Print(const std::string& text) { WriteAll(1, text.data(), text.size(), "standard output"); }

void PrintError(const std::string& line) { PrintMessage(line); }

std::string CommandList(const CLI::App& app) {
    std::string list;
    for (const CLI::App* command : app.get_subcommands({})) list += (list.empty() ? "" : ", ") + command->get_name();
    return list;
}

const CLI::App* FindCommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == name) return command;
    return nullptr;
}

// The first argument that is not an option names the command (the top level's options take no value).
const char* CommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return argv[i];
    return nullptr;
}

std::string UnknownCommand(const CLI::App& app, const std::string& word) {
    if (!LooksLikeAName(word)) return "unknown command (not shown); the commands are " + CommandList(app) + " (see vdes --help)";
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    const std::string guess = DidYouMean(NearestNames(word, names));
    return "unknown command '" + word + "'" + (guess.empty() ? "" : " (" + guess + ")") + "; the commands are " +
           CommandList(app) + " (see vdes --help)";
}

// The command the command line named, or nullptr.
const CLI::App* ParsedCommand(const CLI::App& app) {
    const auto parsed = app.get_subcommands([](const CLI::App* command) { return command->parsed(); });
    return parsed.empty() ? nullptr : parsed.front();
}

// Where the help for what `app` parsed is: vdes help COMMAND, or the top level's.
std::string SeeHelp(const CLI::App& app) {
    const CLI::App* command = ParsedCommand(app);
    return command != nullptr ? "see vdes help " + command->get_name() : std::string("see vdes --help");
}

// The option names of what `app` parsed, as they are typed.
std::vector<std::string> OptionNames(const CLI::App& app) {
    const CLI::App* command = ParsedCommand(app);
    std::vector<std::string> names;
    for (const CLI::Option* option : (command != nullptr ? command : &app)->get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// What to say about arguments the command line left over: an unknown option by its name when it
// looks like one, with the nearest known names, anything else only by its place.
std::string StrayMessage(CLI::App& app, const std::vector<std::string>& args) {
    const std::string first = StrayArguments(app).front();
    const std::string see = SeeHelp(app);
    if (first.size() > 1 && first[0] == '-') {
        const std::string name = first.substr(0, first.find('='));
        if (LooksLikeAName(name)) {
            const std::string guess = DidYouMean(NearestNames(name, OptionNames(app)));
            return "unknown option " + name + (guess.empty() ? "" : "; " + guess) + " (" + see + ")";
        }
    }
    const std::size_t place = FirstStrayArgument(app, args);
    const std::string where = place > 0 ? "argument " + std::to_string(place) : "an argument";
    return where + " is not expected here (its text is not shown: it could be a key; " + see + ")";
}

// Runs the work `run` stands for and turns its failure into the exit code.
int Guarded(const std::function<int()>& run) {
    try {
        return run();
    } catch (const Failure& failure) {
        if (IsBrokenPipe(failure)) EndByBrokenPipe();
        PrintError(failure.what());
        return failure.Code();
    } catch (const std::exception& error) {
        PrintError(error.what());
        return ExitIo;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, before any descriptor is opened: standard descriptors, cores, signals.
    if (!ReserveStandardDescriptors()) {
        PrintError("cannot hold the place of a closed standard descriptor");
        return ExitIo;
    }
    DisableCoreDumps();
    InstallInterruptHandlers();

    CLI::App app("vdes " VDES_VERSION ": DES (FIPS 46) and Triple DES encryption in the modes of FIPS 81, CBC-MAC, the "
                 "retail MAC and six-bit text. DES keys are 56 bits: use it only to read and write legacy data.",
                 "vdes");
    app.formatter(MakeHelpFormatter());
    app.footer(Footer);
    app.require_subcommand(0, 1);
    app.allow_extras();  // reported below, without repeating what may be a key
    app.set_help_flag("-h,--help", "print this help and exit");
    bool version_flag = false;
    app.add_flag("-V,--version", version_flag, "print the versions of vdes and of the component and exit");
    app.failure_message([&app](const CLI::App*, const CLI::Error& error) {
        return std::string("vdes: ") + Tools::ForTerminal(error.what()) + " (" + SeeHelp(app) + ")\n";
    });

    Parsed parsed;
    auto* encrypt = AddCipher(app, parsed, Operation::Encrypt, "encrypt", "encrypt IN into OUT",
                              R"(  vdes encrypt -k env:KEY --iv-hex 0102030405060708 -i notes.txt -o notes.des
  tar c photos | vdes encrypt --key-hex file:des.key --iv 12345678 > photos.des
  # each CSV file into its .des: a.csv.des, b.csv.des, ...
  vdes encrypt --key-hex file:des.key --iv 12345678 *.csv
  # as openssl enc -des-ede3-cbc -pbkdf2 -pass env:PASS writes it
  vdes encrypt --cipher des-ede3 --pass env:PASS -i notes.txt -o notes.enc
  # a fresh IV first, in base64 with the ciphertext, as PHP and Java code store it
  vdes encrypt -a -A --key-text env:KEY --iv-prefix -i note.txt)");
    auto* decrypt = AddCipher(app, parsed, Operation::Decrypt, "decrypt", "decrypt IN into OUT",
                              R"(  vdes decrypt -k env:KEY --iv-hex 0102030405060708 -i notes.des -o notes.txt
  vdes decrypt -m ecb --key-hex fd:3 -i old.bin -o old.txt 3< des.key
  # made by openssl enc -des-ede3-cbc -pbkdf2 (or -des3) -pass env:PASS
  vdes decrypt --cipher des-ede3 --pass env:PASS -i old.enc -o old.txt
  # made by openssl enc -des-ede3-cbc -K KEY -iv IV (key hex in des3.key)
  vdes decrypt --cipher des-ede3 --key-hex file:des3.key --iv-hex IV -i old.bin
  # made by mcrypt --bare -a des (the IV first, its own padding)
  vdes decrypt --padding mcrypt --key-hex file:des.key --iv-prefix -i data.nc)");
    auto* mac = AddCipher(app, parsed, Operation::Mac, "mac",
                          "print the CBC-MAC (or --alg retail) of IN as hex digits (padded with p bytes of value p, or --padding)",
                          R"(  vdes mac -k env:KEY --iv-hex 0000000000000000 -i order.txt
  vdes mac -k env:KEY --iv-hex 0000000000000000 -i order.txt \
      --expect 0a1b2c3d4e5f6071 && echo genuine
  # ANSI X9.9: zero padding, the leftmost 32 bits
  vdes mac --padding zero --bits 32 --key-hex env:K --iv-hex 0000000000000000 \
      -i order.txt)");
    auto* encode = AddCodec(app, parsed, "encode", "write the six-bit text of the bytes of IN", R"(  printf abc | vdes encode
  vdes encode -i photo.jpg -o photo.txt)");
    auto* decode = AddCodec(app, parsed, "decode", "write the bytes of the six-bit text IN", R"(  vdes decode -i photo.txt -o photo.jpg
  vdes encrypt --text -k env:KEY --iv abc -i memo.txt | vdes decode | xxd)");
    auto* kcv = AddKcv(app, parsed);
    auto* version = AddVersion(app);
    auto* completion = AddCompletion(app, parsed);
    auto* help = AddHelp(app, parsed);
    for (CLI::App* command : app.get_subcommands({})) {
        command->group("Commands");
        command->set_help_flag("-h,--help", "print the help of this command and exit");
    }

    if (const char* word = CommandWord(argc, argv); word != nullptr && FindCommand(app, word) == nullptr) {
        PrintError(UnknownCommand(app, word));
        return ExitUsage;
    }

    std::ostringstream help_text;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream message;
        const int code = app.exit(error, help_text, message);
        if (code != 0) {
            std::fputs(message.str().c_str(), stderr);
            return ExitUsage;
        }
    }
    if (!help_text.str().empty()) {
        return Guarded([&] {
            RequireStandardOutput();
            Print(WrapHelp(help_text.str(), HelpWidth(1)));
            return ExitOk;
        });
    }
    if (!StrayArguments(app).empty()) {
        PrintError(StrayMessage(app, std::vector<std::string>(argv, argv + argc)));
        return ExitUsage;
    }

    WarnIgnoredEngineRequest(parsed.cipher.quiet || parsed.codec.quiet);
    return Guarded([&]() -> int {
        if (encrypt->parsed() || decrypt->parsed() || mac->parsed()) {
            const Operation operation = encrypt->parsed()   ? Operation::Encrypt
                                        : decrypt->parsed() ? Operation::Decrypt
                                                            : Operation::Mac;
            CipherPlan plan = MakeCipherPlan(operation, parsed.cipher);
            plan.progress = Choice(parsed);
            CheckSourcesOpen(plan);
            // FILE... names the inputs and outputs itself (-o only for a single one).
            const bool files = !plan.files.files.empty();
            if (plan.files.in == "-" && !files) RequireStandardInput();
            if (plan.IsMac() ? !plan.mac.expected : plan.files.out == "-" && !files) RequireStandardOutput();
            for (const std::string& warning : PlanWarnings(parsed.cipher, plan)) PrintError("warning: " + warning);
            return RunCipher(plan);
        }
        if (encode->parsed() || decode->parsed()) {
            CodecPlan& options = parsed.codec;
            options.decode = decode->parsed();
            options.progress = Choice(parsed);
            if (options.in == "-") RequireStandardInput();
            if (options.out == "-") RequireStandardOutput();
            return RunCodec(options);
        }
        if (kcv->parsed()) {
            // Without --cipher, a --key-hex key's length names it.
            const std::optional<std::size_t> length =
                parsed.kcv_cipher ? std::optional(Des::KeyLength(ParseCipherOption(*parsed.kcv_cipher).algorithm)) : std::nullopt;
            const KeyPlan key = MakeKeyPlan(parsed.kcv_key, parsed.kcv_key_hex, parsed.kcv_key_text, length);
            if (key.source) CheckSourceOpen(*key.source, SecretKind::Key);
            RequireStandardOutput();
            return RunKcv(key);
        }
        if (version->parsed() || version_flag) {
            RequireStandardOutput();
            return RunVersion();
        }
        if (completion->parsed()) {
            if (parsed.shell != "bash")
                throw Failure(ExitUsage, "completion: no script for " + (LooksLikeAName(parsed.shell) ? "'" + parsed.shell + "'" : std::string("that shell")) + ": use bash");
            RequireStandardOutput();
            Print(BashCompletion(app));
            return ExitOk;
        }
        if (help->parsed()) {
            const CLI::App* topic = parsed.help_topic.empty() ? nullptr : FindCommand(app, parsed.help_topic);
            if (!parsed.help_topic.empty() && topic == nullptr) throw Failure(ExitUsage, UnknownCommand(app, parsed.help_topic));
            RequireStandardOutput();
            // The formatter itself for the top level: app.help() would describe the command parsed, help.
            Print(WrapHelp(topic ? topic->help("vdes") : app.get_formatter()->make_help(&app, "vdes", CLI::AppFormatMode::Normal),
                           HelpWidth(1)));
            return ExitOk;
        }
        throw Failure(ExitUsage, "a command is required: " + CommandList(app) + " (see vdes --help)");
    });
}
