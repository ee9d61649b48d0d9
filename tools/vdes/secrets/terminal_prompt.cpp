// SPDX-License-Identifier: MIT
#include "tools/vdes/secrets/terminal_prompt.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "tools/common/system_calls.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/interrupt.h"

namespace Vdes {

namespace {

class Terminal {
public:
    Terminal() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd_ >= 0) close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int Fd() const noexcept { return fd_; }

private:
    int fd_;
};

// A prompt that cannot be shown does not stop the reading.
void WriteAll(int fd, const char* text) { Tools::WriteUninterrupted(fd, text, std::strlen(text)); }

// What the stop and continue handlers use while a prompt waits: plain storage and flags only.
volatile std::sig_atomic_t prompt_fd = -1;
volatile std::sig_atomic_t prompt_shown = 0;
const char* volatile prompt_text = nullptr;
termios prompt_saved;  // the settings before echo went off
termios prompt_quiet;  // the same with echo off

constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool InForeground(int fd) noexcept { return tcgetpgrp(fd) == getpgrp(); }

// Echo off, dropping what was typed and not read; the prompt again once it was shown. Only where
// the process has the terminal: in the background a read or a change stops it first (SIGTTIN,
// SIGTTOU), and it comes back here on continue.
void QuietAgain() noexcept {
    const int fd = prompt_fd;
    if (fd < 0 || !InForeground(fd)) return;
    tcsetattr(fd, TCSAFLUSH, &prompt_quiet);
    if (prompt_shown != 0 && prompt_text != nullptr) Tools::WriteUninterrupted(fd, prompt_text, std::strlen(prompt_text));
}

// SIGTSTP (Ctrl-Z), SIGTTIN, SIGTTOU: the terminal as it was for the shell, then stopped as the
// signal's default action does; this handler is back in place when the process continues.
extern "C" void OnStop(int signal_number) {
    const int saved_errno = errno;
    const int fd = prompt_fd;
    if (fd >= 0 && InForeground(fd)) tcsetattr(fd, TCSANOW, &prompt_saved);
    struct sigaction stop {}, ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal_number, &stop, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);  // stopped here; SIGCONT runs OnContinue, then this goes on
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    sigaction(signal_number, &ours, nullptr);
    errno = saved_errno;
}

// SIGCONT, after a stop of any kind (SIGSTOP too, which no handler sees): whatever the shell did
// to the terminal meanwhile (echo on, for one), echo goes off again and the prompt shows again,
// as readpassphrase(3) does.
extern "C" void OnContinue(int) {
    const int saved_errno = errno;
    QuietAgain();
    errno = saved_errno;
}

// Echo off for as long as it lives, kept off across a stop and continue; the interrupt handler
// knows the settings to put back.
class EchoOff {
public:
    EchoOff(int fd, const char* prompt) : fd_(fd) {
        prompt_text = prompt;
        prompt_shown = 0;
        if (tcgetattr(fd_, &saved_) != 0) return;
        active_ = true;
        SetTerminalToRestore(fd_, &saved_);
        prompt_saved = saved_;
        prompt_quiet = saved_;
        prompt_quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        prompt_quiet.c_lflag |= ECHONL;
        prompt_fd = fd_;
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        for (const int signal_number : StopSignals) sigaddset(&action.sa_mask, signal_number);
        action.sa_flags = SA_RESTART;
        action.sa_handler = OnStop;
        for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
            sigaction(StopSignals[i], nullptr, &previous_stop_[i]);
            // One ignored at the start (a shell without job control) stays ignored.
            if (previous_stop_[i].sa_handler != SIG_IGN) sigaction(StopSignals[i], &action, nullptr);
        }
        action.sa_handler = OnContinue;
        sigaction(SIGCONT, &action, &previous_continue_);
        tcsetattr(fd_, TCSAFLUSH, &prompt_quiet);
    }
    ~EchoOff() {
        if (!active_) return;
        for (std::size_t i = 0; i < std::size(StopSignals); ++i) sigaction(StopSignals[i], &previous_stop_[i], nullptr);
        sigaction(SIGCONT, &previous_continue_, nullptr);
        prompt_fd = -1;
        tcsetattr(fd_, TCSAFLUSH, &saved_);
        SetTerminalToRestore(-1, nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    // Writes the prompt; from now on a continue writes it again (marked first: a stop just
    // before the write shows it twice, never not at all).
    void ShowPrompt() const {
        prompt_shown = 1;
        WriteAll(fd_, prompt_text);
    }

private:
    int fd_;
    bool active_ = false;  // the settings were read, so echo went off
    termios saved_{};
    struct sigaction previous_stop_[std::size(StopSignals)] {};
    struct sigaction previous_continue_ {};
};

}  // namespace

bool HasTerminal() {
    const Terminal terminal;
    return terminal.Fd() >= 0;
}

void PromptNoEcho(const char* prompt, SecretText& out, const char* what) {
    const Terminal terminal;
    if (terminal.Fd() < 0) throw Failure(ExitNoKey, std::string("no ") + what + ": there is no terminal to prompt on");
    // Echo goes off before the prompt shows, so nothing typed after the prompt can be echoed.
    const EchoOff echo_off(terminal.Fd(), prompt);
    echo_off.ShowPrompt();
    switch (out.ReadLine(terminal.Fd())) {
    case SecretText::LineRead::Line: return;
    case SecretText::LineRead::TooLong: throw Failure(ExitNoKey, std::string("the ") + what + " typed is longer than 4096 bytes");
    case SecretText::LineRead::EndOfInput:
    case SecretText::LineRead::Error: break;
    }
    out.Wipe();
    throw Failure(ExitNoKey, std::string("no ") + what + ": the terminal closed before a " + what + " was entered");
}

}  // namespace Vdes
