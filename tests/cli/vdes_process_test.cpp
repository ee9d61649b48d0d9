// SPDX-License-Identifier: MIT
// vdes as a process: started with standard descriptors closed, ended by signals and by a reader
// that stops early, and what its memory, environment and core limit show while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "des/des.h"
#include "tests/cli/fifo_writer.h"
#include "tests/cli/vdes_run.h"

namespace {

using CliTest::Options;
using CliTest::Result;
using CliTest::TempDir;
using CliTest::FifoInput;
using CliTest::Vdes;

const std::string KeyText = "Zebra-Key-31337";
const std::string KeyHex = "13579BDF02468ACE";

Options WithKey() {
    Options options;
    options.env = {{"VDES_TEST_KEY", KeyText}, {"VDES_TEST_HEX", KeyHex}};
    return options;
}

std::vector<std::string> Replace(std::vector<std::string> args, const std::string& dir) {
    for (std::string& arg : args)
        if (const auto at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, dir);
    return args;
}

std::string ComponentEncrypt(const std::string& plain) {
    Des::TDES des(nullptr);
    des.InitialiseString(KeyText);
    des.LoadIVString("x");
    des.SetStringMode(Des::smNormal);
    std::string cipher;
    EXPECT_EQ(des.EncryptString(plain, cipher), Des::OK);
    return cipher;
}

// --- Closed standard descriptors ---------------------------------------------------------------

struct ClosedCase {
    std::string name;
    std::string redirections;
    std::vector<std::string> args;  // "@" stands for the test folder
    int exit_code;
    std::string message;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDescriptors : public testing::TestWithParam<ClosedCase> {};

// A closed standard input or output named as "-" fails at once, and no other file takes its place.
TEST_P(ClosedDescriptors, FailAtOnceWithNothingWritten) {
    const ClosedCase& c = GetParam();
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "attack at dawn");
    const Result r = CliTest::VdesRedirected(c.redirections, Replace(c.args, dir.Path()), WithKey());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("vdes: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
}

const std::vector<std::string> Key{"-k", "env:VDES_TEST_KEY", "--iv", "x"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string InputClosed = "cannot read standard input: it is closed";
const std::string OutputClosed = "cannot write standard output: it is closed";

INSTANTIATE_TEST_SUITE_P(
    Vdes, ClosedDescriptors,
    testing::ValuesIn(std::vector<ClosedCase>{
        {"MacReadsClosedInput", "<&-", With({"mac", "-i", "-"}, Key), 3, InputClosed},
        {"EncryptReadsClosedInput", "<&-", With({"encrypt", "-o", "@/out"}, Key), 3, InputClosed},
        {"DecryptReadsClosedInput", "<&-", With({"decrypt", "-o", "@/out"}, Key), 3, InputClosed},
        {"EncodeReadsClosedInput", "<&-", {"encode", "-o", "@/out"}, 3, InputClosed},
        {"EncryptWritesClosedOutput", ">&-", With({"encrypt", "-i", "@/plain"}, Key), 3, OutputClosed},
        {"MacWritesClosedOutput", ">&-", With({"mac", "-i", "@/plain"}, Key), 3, OutputClosed},
        {"DecodeWritesClosedOutput", ">&-", {"decode", "-i", "@/plain"}, 3, OutputClosed},
        {"KcvWritesClosedOutput", ">&-", {"kcv", "-k", "env:VDES_TEST_KEY"}, 3, OutputClosed},
        {"VersionWritesClosedOutput", ">&-", {"version"}, 3, OutputClosed},
        {"HelpWritesClosedOutput", ">&-", {"--help"}, 3, OutputClosed},
        // Named through the process's own descriptors, a closed one is no file either.
        {"InputNamedDevStdin", "<&-", With({"encrypt", "-i", "/dev/stdin", "-o", "@/out"}, Key), 3, "/dev/stdin"},
        {"InputNamedProcFd", "<&-", With({"mac", "-i", "/proc/self/fd/0"}, Key), 3, "/proc/self/fd/0"},
        {"OutputNamedDevStdout", ">&-", With({"encrypt", "-i", "@/plain", "-o", "/dev/stdout"}, Key), 3, "/dev/stdout"},
        {"OutputNamedDevFd", ">&-", With({"encrypt", "-i", "@/plain", "-o", "/dev/fd/1"}, Key), 3, "/dev/fd/1"},
        {"KeyFromClosedInput", "<&-", {"encrypt", "-k", "fd:0", "--iv", "x", "-i", "@/plain", "-o", "@/out"}, 5,
         "no key: fd:0 is not an open file descriptor"},
        {"KeyFromNamedClosedInput", "<&-", {"encrypt", "-k", "file:/dev/stdin", "--iv", "x", "-i", "@/plain", "-o", "@/out"}, 5,
         "/dev/stdin"},
    }),
    [](const testing::TestParamInfo<ClosedCase>& param) { return param.param.name; });

// With all three closed, the files the tool opens take none of their numbers: the progress line,
// written to descriptor 2, would otherwise land in the output file.
TEST(VdesClosedDescriptors, NoFileTakesAStandardNumber) {
    const TempDir dir;
    const std::string plain(300000, 'p');
    CliTest::WriteFile(dir / "plain", plain);
    for (const char* redirections : {"2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(redirections);
        const Result r = CliTest::VdesRedirected(redirections, With({"encrypt", "--progress", "-i", dir / "plain", "-o", dir / "out"}, Key),
                                                 WithKey());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(CliTest::ReadFile(dir / "out"), ComponentEncrypt(plain));
    }
}

// --- Signals -------------------------------------------------------------------------------------

struct SignalCase {
    int number;
    const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << "SIG" << c.name; }

class Signals : public testing::TestWithParam<SignalCase> {};

// Each signal whose default action ends the process, sent while the output is half written: the
// status is 128 + its number, the unfinished output is gone and the file it would replace stays.
TEST_P(Signals, EndTheRunWithTheOutputRemoved) {
    const SignalCase& c = GetParam();
    const TempDir dir;
    CliTest::WriteFile(dir / "target", "keep me");
    FifoInput input(dir / "in");
    CliTest::Process process(With({VDES_BINARY, "encrypt", "-i", dir / "in", "-o", dir / "target"}, Key), WithKey());
    ASSERT_TRUE(input.Open());
    // The second piece is read only once the first has been enciphered and written.
    for (int piece = 0; piece < 2; ++piece) ASSERT_TRUE(input.Feed(std::string(16384, 'a')));
    const Result r = process.EndBySignal(c.number);
    EXPECT_EQ(r.exit_code, 128 + c.number) << r.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "target"}));
    EXPECT_EQ(CliTest::ReadFile(dir / "target"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Vdes, Signals,
                         testing::Values(SignalCase{SIGHUP, "HUP"}, SignalCase{SIGINT, "INT"}, SignalCase{SIGQUIT, "QUIT"},
                                         SignalCase{SIGTERM, "TERM"}, SignalCase{SIGUSR1, "USR1"},
                                         SignalCase{SIGUSR2, "USR2"}, SignalCase{SIGALRM, "ALRM"},
                                         SignalCase{SIGVTALRM, "VTALRM"}, SignalCase{SIGPROF, "PROF"},
                                         SignalCase{SIGXCPU, "XCPU"}, SignalCase{SIGXFSZ, "XFSZ"}),
                         [](const testing::TestParamInfo<SignalCase>& param) { return std::string(param.param.name); });

// nohup's promise: a signal ignored when vdes starts stays ignored, and the run completes.
TEST(VdesSignals, ASignalIgnoredAtStartStaysIgnored) {
    const TempDir dir;
    FifoInput input(dir / "in");
    CliTest::Process process(With({"sh", "-c", "trap '' HUP && exec \"$0\" \"$@\"", VDES_BINARY, "encrypt", "-i", dir / "in", "-o",
                                   dir / "out"},
                                  Key),
                             WithKey());
    ASSERT_TRUE(input.Open());
    ASSERT_TRUE(input.Feed(std::string(16384, 'a')));
    kill(process.Pid(), SIGHUP);
    ASSERT_TRUE(input.Feed(std::string(16384, 'a')));  // still reading
    input.Close();
    const Result r = process.Wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(CliTest::ReadFile(dir / "out"), ComponentEncrypt(std::string(32768, 'a')));
}

// The file size limit of `ulimit -f` raises SIGXFSZ itself, mid-write.
TEST(VdesSignals, FileSizeLimitLeavesNoPartialOutput) {
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", std::string(1 << 20, 'p'));
    CliTest::WriteFile(dir / "target", "keep me");
    const Result r = CliTest::Run(With({"sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", VDES_BINARY, "encrypt", "-i",
                                        dir / "plain", "-o", dir / "target"},
                                       Key),
                                  WithKey());
    EXPECT_EQ(r.exit_code, 128 + SIGXFSZ) << r.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "target"}));
    EXPECT_EQ(CliTest::ReadFile(dir / "target"), "keep me");
}

// Interrupted at the key prompt, the terminal gets its echo back.
TEST(VdesSignals, InterruptAtThePromptRestoresEcho) {
    std::unique_ptr<CliTest::Pty> pty;
    try {
        pty = std::make_unique<CliTest::Pty>();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no pseudo-terminal: " << error.what();
    }
    const auto echo = [&] {
        const int fd = open(pty->SlaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        const bool ok = fd >= 0 && tcgetattr(fd, &settings) == 0;
        if (fd >= 0) close(fd);
        return ok && (settings.c_lflag & ECHO) != 0;
    };
    for (const int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        ASSERT_TRUE(echo());
        Options options;
        options.terminal = pty->SlaveName();
        CliTest::Process process({VDES_BINARY, "encrypt", "--key", "prompt", "--iv", "x"}, options);
        ASSERT_NE(pty->ReadUntil("Key: ", 5000).find("Key: "), std::string::npos);
        EXPECT_FALSE(echo()) << "echo is on while the key is typed";
        const Result r = process.EndBySignal(signal_number);
        EXPECT_EQ(r.exit_code, 128 + signal_number) << r.err;
        EXPECT_TRUE(echo()) << "the terminal was left without echo";
        pty = std::make_unique<CliTest::Pty>();  // a fresh terminal: the session that owned this one is gone
    }
}

// `vdes ... | head -c 10` ends vdes as `cat ... | head -c 10` ends cat: no message, and the same
// status (killed by SIGPIPE); with mac FILE... too, whose lines go out file after file (a closed
// standard output is no one file's failure).
TEST(VdesSignals, AReaderThatStopsEarlyEndsTheToolQuietlyLikeCat) {
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", std::string(4 << 20, 'p'));
    const auto first_status = [&](const std::string& command) {
        Options options = WithKey();
        options.env["VDES"] = VDES_BINARY;
        options.env["PLAIN"] = dir / "plain";
        return CliTest::Run({"bash", "-c", command + " | head -c 10 > /dev/null; echo ${PIPESTATUS[0]}"}, options);
    };
    Result cat;
    try {
        cat = first_status("cat \"$PLAIN\"");
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no bash: " << error.what();
    }
    ASSERT_EQ(cat.out, std::to_string(128 + SIGPIPE) + "\n");
    for (const char* command : {"\"$VDES\" encrypt -k env:VDES_TEST_KEY --iv x -i \"$PLAIN\"",
                                "\"$VDES\" encode -i \"$PLAIN\"", "\"$VDES\" encrypt -k env:VDES_TEST_KEY --iv x < \"$PLAIN\"",
                                "\"$VDES\" mac -k env:VDES_TEST_KEY --iv x \"$PLAIN\" \"$PLAIN\" \"$PLAIN\" \"$PLAIN\" \"$PLAIN\" "
                                "\"$PLAIN\" \"$PLAIN\" \"$PLAIN\""}) {
        SCOPED_TRACE(command);
        const Result r = first_status(command);
        EXPECT_EQ(r.out, cat.out);
        EXPECT_EQ(r.err, "");
    }
}

// --- Secrets in the running process -------------------------------------------------------------

// The sanitizers make mlock a no-op, and keep a copy of the starting environment.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// How often each of `needles` occurs in the readable memory of process `pid`.
std::vector<std::size_t> CountInMemory(pid_t pid, const std::vector<std::string>& needles) {
    std::vector<std::size_t> counts(needles.size());
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) throw std::runtime_error("cannot read the memory of the process");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long begin = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, permissions) != 3 || permissions[0] != 'r') continue;
        if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
        // Terabytes of reserved address space are a sanitizer's shadow memory, never the tool's data.
        if (end - begin > (1ul << 30)) continue;
        // Pieces that overlap by a needle's length, so that none is missed at a boundary.
        constexpr std::size_t Piece = 1 << 20, Overlap = 256;
        std::string data(Piece + Overlap, '\0');
        for (unsigned long at = begin; at < end; at += Piece) {
            const std::size_t size = static_cast<std::size_t>(std::min<unsigned long>(Piece + Overlap, end - at));
            const ssize_t n = pread(mem, data.data(), size, static_cast<off_t>(at));
            if (n <= 0) break;
            const std::string_view view(data.data(), static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < needles.size(); ++i)
                for (auto found = view.find(needles[i]); found != std::string_view::npos && found < Piece;
                     found = view.find(needles[i], found + 1))
                    ++counts[i];
        }
    }
    close(mem);
    return counts;
}

std::string ProcFile(pid_t pid, const char* name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program the kernel runs as process `pid` where that is not VDES_BINARY: a user-mode emulator
// (a cross build's tests under qemu-user) that loaded the tool. Empty where the process runs the
// tool itself, or cannot be looked at.
std::string EmulatorOf(pid_t pid) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || std::filesystem::equivalent(exe, VDES_BINARY, error)) return "";
    return exe.string();
}

// While vdes works with a key loaded: no copy of the key text in its memory or environment, no
// core file possible, the key's pages locked, and (for other users' eyes) not dumpable.
TEST(VdesSecrets, TheRunningProcessHoldsNoKeyTextAndCannotDump) {
    // Start vdes with cores allowed, so that a core limit of 0 is its own doing.
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    const rlimit allowed{core.rlim_max, core.rlim_max};
    setrlimit(RLIMIT_CORE, &allowed);
    rlimit memlock{};
    getrlimit(RLIMIT_MEMLOCK, &memlock);
    const bool root = geteuid() == 0;

    struct Source {
        std::vector<std::string> args;
        std::string secret;
        std::map<std::string, std::string> env{};
        std::map<int, std::string> fds{};
    };
    const TempDir dir;
    CliTest::WriteSecretFile(dir / "hexkey", "  " + KeyHex + "\r\n");
    for (const Source& source : std::vector<Source>{
             {{"--key", "env:VDES_TEST_KEY"}, KeyText, {{"VDES_TEST_KEY", KeyText}}},
             {{"--key-hex", "env:VDES_TEST_HEX"}, KeyHex, {{"VDES_TEST_HEX", KeyHex}}},
             {{"--key-hex", "file:" + (dir / "hexkey")}, KeyHex},
             {{"--key", "fd:3"}, KeyText, {}, {{3, KeyText + "\n"}}},
         }) {
        SCOPED_TRACE(source.args[1]);
        FifoInput input(dir / "in");
        Options options;
        options.env = source.env;
        options.fds = source.fds;
        CliTest::Process process(With(With({VDES_BINARY, "encrypt", "-i", dir / "in", "-o", dir / "out"}, source.args), {"--iv", "x"}),
                                 options);
        ASSERT_TRUE(input.Open());
        for (int piece = 0; piece < 2; ++piece) ASSERT_TRUE(input.Feed(std::string(4096, 'a')));
        const pid_t pid = process.Pid();
        // The emulator's memory and starting environment hold copies of the tool's of their own.
        if (const std::string emulator = EmulatorOf(pid); !emulator.empty()) {
            input.Close();
            process.Wait();
            setrlimit(RLIMIT_CORE, &core);
            GTEST_SKIP() << "vdes runs under " << emulator << ", whose memory and environment are not the tool's";
        }

        EXPECT_TRUE(std::regex_search(ProcFile(pid, "limits"), std::regex("Max core file size +0 +0 ")))
            << ProcFile(pid, "limits");
        if ((root || memlock.rlim_cur >= 64 * 1024) && !Sanitized) {
            std::smatch locked;
            const std::string status = ProcFile(pid, "status");
            ASSERT_TRUE(std::regex_search(status, locked, std::regex("VmLck:\\s+(\\d+) kB")));
            EXPECT_GT(std::stoul(locked[1]), 0u) << "no page locked";
        }
        if (root) {
            // A sanitizer's runtime keeps its own copy of the environment the process started with.
            const bool from_environment = source.args[1].rfind("env:", 0) == 0;
            if (!(Sanitized && from_environment)) {
                EXPECT_EQ(CountInMemory(pid, {source.secret}), std::vector<std::size_t>{0}) << "a copy of the key text is left";
            }
            EXPECT_EQ(ProcFile(pid, "environ").find(source.secret), std::string::npos) << "the environment shows the key";
        } else {
            // Not dumpable: its /proc files belong to root, and its memory and environment are
            // closed to the user it runs as.
            struct stat info {};
            ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/mem").c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 0u);
            EXPECT_THROW(CountInMemory(pid, {source.secret}), std::runtime_error);
        }
        input.Close();
        const Result r = process.Wait();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::remove((dir / "in").c_str());
    }
    setrlimit(RLIMIT_CORE, &core);
}

// Runs vdes with `args` to its end under ptrace and counts `needles` in its memory as it exits:
// stopped by PTRACE_O_TRACEEXIT after its destructors and exit handlers ran, before the kernel
// frees its memory. Empty where that cannot be looked at (`why` says so).
std::vector<std::size_t> CountInMemoryAtExit(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                             const std::vector<std::string>& needles, int& exit_code, std::string& why) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        why = "cannot fork";
        return {};
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    std::vector<std::size_t> counts;
    int status = 0;
    bool options_set = false;
    while (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        int forward = 0;
        if (!options_set) {  // the stop at exec
            options_set = true;
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            if (const std::string emulator = EmulatorOf(pid); !emulator.empty()) {
                why = "vdes runs under " + emulator + ", whose memory is not the tool's";
                kill(pid, SIGKILL);
            }
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            try {
                counts = CountInMemory(pid, needles);
            } catch (const std::exception& e) {
                why = e.what();
            }
        } else if (WIFSTOPPED(status)) {
            forward = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, forward);
    }
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!options_set && why.empty()) why = "vdes ended without stopping for its tracer: no ptrace here (an emulator?)";
    return counts;
}

// Once vdes has run: no piece of the key text, and none of the key's bytes, anywhere in its memory
// as it exits (dead stack, freed heap). The libraries' lazily bound calls at exit save the vector
// registers into the stack, so the tool must have left no key text in them either.
TEST(VdesSecrets, TheExitingProcessHoldsNoKeyText) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' runtimes keep copies of their own";
    if (geteuid() != 0) GTEST_SKIP() << "the memory of a process that is not dumpable is open to root only";
    const std::string k1 = "3B8A6F2D91C4E507", k2 = "C6E1924F7A03D5B8", k3 = "5D07B3E8A96C214F";
    const std::string hex = k1 + k2 + k3;
    std::vector<std::string> needles{hex, k2 + k3, k1, k2, k3};
    for (const std::string& k : {k1, k2, k3}) {
        std::string bytes;
        for (std::size_t i = 0; i < 16; i += 2) bytes.push_back(static_cast<char>(std::stoi(k.substr(i, 2), nullptr, 16)));
        needles.push_back(bytes);
    }
    const TempDir dir;
    CliTest::WriteFile(dir / "hexkey", hex + "\n");
    CliTest::WriteFile(dir / "plain", std::string(100000, 'p'));
    chmod((dir / "hexkey").c_str(), 0600);
    const std::string passphrase = "Quartz-Passphrase-27182818";
    CliTest::WriteFile(dir / "passphrase", passphrase + "\n");
    chmod((dir / "passphrase").c_str(), 0600);
    struct Case {
        std::vector<std::string> secret_args, env, needles;
    };
    for (const Case& c : std::vector<Case>{
             {{"--key-hex", "file:" + (dir / "hexkey"), "--iv-hex", "0011223344556677"}, {}, needles},
             {{"--key-hex", "env:VDES_TEST_HEX", "--iv-hex", "0011223344556677"}, {"VDES_TEST_HEX=" + hex}, needles},
             {{"--pass", "file:" + (dir / "passphrase")}, {}, {passphrase}},
         }) {
        for (const char* mode : {"cbc", "ecb"}) {
            SCOPED_TRACE(c.secret_args[1] + " " + mode);
            std::vector<std::string> args{VDES_BINARY, "encrypt", "--cipher", "des-ede3", "-m", mode, "-q",
                                          "-i", dir / "plain", "-o", dir / "cipher"};
            args.insert(args.end(), c.secret_args.begin(), c.secret_args.end());
            int exit_code = -1;
            std::string why;
            const auto counts = CountInMemoryAtExit(args, c.env, c.needles, exit_code, why);
            if (!why.empty()) GTEST_SKIP() << why;
            EXPECT_EQ(exit_code, 0);
            EXPECT_EQ(counts, std::vector<std::size_t>(c.needles.size(), 0))
                << "for a hex key: the full text, K2 K3, K1, K2, K3 as text; K1, K2, K3 as bytes";
        }
    }
}

// The plaintext of files that go through a batch, read whole into memory, is not left behind in
// the heap: neither in the buffers that held it nor in those given back as they grew.
TEST(VdesSecrets, TheExitingProcessHoldsNoPlaintextOfTheFilesItRead) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' runtimes keep copies of their own";
    if (geteuid() != 0) GTEST_SKIP() << "the memory of a process that is not dumpable is open to root only";
    const TempDir dir;
    std::vector<std::string> files, needles;
    for (const int n : {1, 2, 3}) {
        const std::string marker = "plaintext-of-file-" + std::to_string(n) + "-that-stays-secret:";
        std::string text;
        while (text.size() < 3000) text += marker;
        files.push_back(dir / ("file" + std::to_string(n)));
        CliTest::WriteFile(files.back(), text);
        needles.push_back(marker + marker);
    }
    const std::vector<std::string> env{"VDES_TEST_HEX=3B8A6F2D91C4E507"};
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"encrypt", "-m", "cbc", "--iv-hex", "0011223344556677"},
             {"encrypt", "-m", "cbc", "--iv-prefix"},
             {"mac", "--iv-hex", "0011223344556677"},
         }) {
        SCOPED_TRACE(command.front() + " " + command.back());
        std::vector<std::string> args{VDES_BINARY};
        args.insert(args.end(), command.begin(), command.end());
        args.insert(args.end(), {"--cipher", "des", "--key-hex", "env:VDES_TEST_HEX", "-q", "-f"});
        args.insert(args.end(), files.begin(), files.end());
        int exit_code = -1;
        std::string why;
        const auto counts = CountInMemoryAtExit(args, env, needles, exit_code, why);
        if (!why.empty()) GTEST_SKIP() << why;
        EXPECT_EQ(exit_code, 0);
        EXPECT_EQ(counts, std::vector<std::size_t>(needles.size(), 0)) << "each file's text, in the process's memory";
    }
}

}  // namespace
