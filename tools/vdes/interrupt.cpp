#include "tools/vdes/interrupt.h"

#include <csignal>
#include <initializer_list>
#include <cstring>
#include <limits.h>
#include <unistd.h>

#include "des/des.h"

namespace Vdes {

namespace {

// Read by the handler, so only plain storage and sig_atomic_t flags.
char pending_path[PATH_MAX + 1];
volatile std::sig_atomic_t has_pending_path = 0;
termios saved_terminal;
volatile std::sig_atomic_t terminal_fd = -1;
Des::TDES* volatile instance_to_burn = nullptr;

extern "C" void OnInterrupt(int signal_number) {
    if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
    if (has_pending_path) unlink(pending_path);
    // Burn only zeroes memory (explicit_bzero), which is safe in a signal handler.
    if (Des::TDES* des = instance_to_burn) des->Burn();
    _exit(128 + signal_number);
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void SetPendingTempFile(const char* path) noexcept {
    has_pending_path = 0;
    if (path == nullptr || std::strlen(path) > PATH_MAX) return;
    std::strcpy(pending_path, path);
    has_pending_path = 1;
}

void SetInstanceToBurn(Des::TDES* des) noexcept { instance_to_burn = des; }

void SetTerminalToRestore(int fd, const termios* settings) noexcept {
    terminal_fd = -1;
    if (fd < 0 || settings == nullptr) return;
    saved_terminal = *settings;
    terminal_fd = fd;
}

}  // namespace Vdes
