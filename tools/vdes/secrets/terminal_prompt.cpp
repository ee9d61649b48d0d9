#include "tools/vdes/secrets/terminal_prompt.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/interrupt.h"
#include "tools/vdes/process/system_calls.h"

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
void WriteAll(int fd, const char* text) { WriteUninterrupted(fd, text, std::strlen(text)); }

// Echo off for as long as it lives; the interrupt handler knows the settings to put back.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) {
            fd_ = -1;
            return;
        }
        SetTerminalToRestore(fd_, &saved_);
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (fd_ < 0) return;
        tcsetattr(fd_, TCSAFLUSH, &saved_);
        SetTerminalToRestore(-1, nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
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
    const EchoOff echo_off(terminal.Fd());
    WriteAll(terminal.Fd(), prompt);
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
