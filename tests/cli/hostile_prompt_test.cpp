// SPDX-License-Identifier: MIT
// The key prompt stopped with Ctrl-Z and brought back, as a shell with job control does it: the
// shell takes the terminal back and turns echo on for itself, then `fg` gives it to vdes again.
// Echo must be off again before anything more is read, and the prompt shown again (as
// readpassphrase(3) does); what was typed before the stop is dropped.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/cli/process.h"

namespace {

using CliTest::Result;
using CliTest::TempDir;

std::string Binary() {
    const char* chosen = std::getenv("VDES_TEST_BINARY");
    return chosen != nullptr ? chosen : VDES_BINARY;
}

void Say(int fd, const char* text) {
    for (std::size_t done = 0, size = std::strlen(text); done < size;) {
        const ssize_t n = write(fd, text + done, size - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// A session on the terminal `slave` with a shell's job control, built from async-signal-safe calls
// only (it runs in a fork of the test): vdes runs as the foreground job; when it stops, the shell
// takes the terminal, turns echo on, writes "[stopped]" and waits for a line; then it gives the
// terminal back and continues the job (what `fg` does), and ends with the job's exit status.
// With `send_stop` the shell stops the job itself with SIGSTOP (which no handler sees) once its
// standard input, a pipe from the test, ends; else the test types Ctrl-Z.
[[noreturn]] void JobControlSession(const std::string& slave, const std::vector<char*>& argv, bool send_stop) {
    if (setsid() < 0) _exit(90);
    const int tty = open(slave.c_str(), O_RDWR);  // the controlling terminal from here on
    if (tty < 0) _exit(91);
    signal(SIGTTOU, SIG_IGN);  // a shell changes the terminal's foreground at will
    const pid_t job = fork();
    if (job < 0) _exit(92);
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        signal(SIGTTOU, SIG_DFL);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(tty, 2);
        close(tty);
        execv(argv[0], argv.data());
        _exit(93);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    char line[64];
    if (send_stop) {
        read(0, line, sizeof line);
        kill(job, SIGSTOP);
    }
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) < 0) {
    }
    if (!WIFSTOPPED(status)) _exit(94);
    tcsetpgrp(tty, getpgrp());
    termios settings{};
    tcgetattr(tty, &settings);
    settings.c_lflag |= ECHO | ICANON;
    tcsetattr(tty, TCSANOW, &settings);
    Say(tty, "[stopped]\n");
    read(tty, line, sizeof line);  // "fg"
    tcsetpgrp(tty, job);
    kill(job, SIGCONT);
    while (waitpid(job, &status, 0) < 0) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Ends the session, if it is still there, when the test ends early: its job then loses the
// terminal (SIGHUP) and ends too.
struct SessionGuard {
    pid_t pid = -1;
    ~SessionGuard() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

class StoppedPrompt : public testing::TestWithParam<bool> {};

// ThreadSanitizer's runtime defers SIGTSTP and SIGCONT while a thread blocks in read(2) (a program
// of a few lines without the tool shows it), so the stop is not seen where the prompt waits. The
// other builds, AddressSanitizer's included, check it.
#if defined(__SANITIZE_THREAD__)
constexpr bool ThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool ThreadSanitizer = true;
#else
constexpr bool ThreadSanitizer = false;
#endif
#else
constexpr bool ThreadSanitizer = false;
#endif

TEST_P(StoppedPrompt, EchoIsOffAgainAndThePromptShownAgainOnContinue) {
    if (ThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer's runtime defers SIGTSTP and SIGCONT while a thread blocks in read";
    const bool send_stop = GetParam();
    std::unique_ptr<CliTest::Pty> pty;
    try {
        pty = std::make_unique<CliTest::Pty>();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no pseudo-terminal: " << error.what();
    }
    const TempDir dir;
    CliTest::WriteFile(dir / "plain", "attack at dawn");
    std::vector<std::string> args{Binary(), "encrypt", "--key", "prompt", "--iv", "12345678", "-q",
                                  "-i",     dir / "plain", "-o", dir / "cipher"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    SessionGuard guard;
    const pid_t session = guard.pid = fork();
    ASSERT_GE(session, 0);
    if (session == 0) {
        dup2(go[0], 0);
        close(go[1]);
        JobControlSession(pty->SlaveName(), argv, send_stop);
    }
    close(go[0]);

    ASSERT_NE(pty->ReadUntil("Key: ", 5000).find("Key: "), std::string::npos) << "no prompt";
    pty->Type("part");
    if (!send_stop) pty->Type("\x1a");  // Ctrl-Z
    close(go[1]);                         // for SIGSTOP: the shell sends it now
    const std::string stopped = pty->ReadUntil("[stopped]", 5000);
    ASSERT_NE(stopped.find("[stopped]"), std::string::npos) << "the job did not stop: " << stopped;
    pty->Type("fg\n");
    const std::size_t shown_again = pty->ReadUntil("[stopped]\r\nfg\r\nKey: ", 5000).find("fg\r\nKey: ");
    ASSERT_NE(shown_again, std::string::npos) << "the prompt was not shown again: " << testing::PrintToString(pty->ReadUntil("", 0));
    pty->Type("visible?\n");
    ASSERT_NE(pty->ReadUntil("Key again: ", 5000).find("Key again: "), std::string::npos) << "no second prompt";
    pty->Type("visible?\n");

    int status = 0;
    ASSERT_EQ(waitpid(session, &status, 0), session);
    guard.pid = -1;
    const std::string screen = pty->ReadUntil("\n\n", 300);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << screen;
    EXPECT_EQ(screen.find("visible?"), std::string::npos) << "the key was echoed: " << screen;
    EXPECT_EQ(screen.find("part"), std::string::npos) << screen;
    // The key is what was typed after the prompt came back: the text before the stop was dropped.
    CliTest::Options options;
    options.env = {{"TYPED", "visible?"}};
    const Result back = CliTest::Run({Binary(), "decrypt", "--key", "env:TYPED", "--iv", "12345678", "-q", "-i", dir / "cipher"}, options);
    EXPECT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out, "attack at dawn");
}

INSTANTIATE_TEST_SUITE_P(VdesPrompt, StoppedPrompt, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "BySigstop" : "ByCtrlZ"; });

}  // namespace
