// SPDX-License-Identifier: MIT
#include "tools/vdes/process/interrupt.h"

#include <csignal>
#include <cstring>
#include <limits.h>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>


namespace Vdes {

namespace {

// Read by the handler, so only plain storage and sig_atomic_t flags.
char pending_name[NAME_MAX + 1];
volatile std::sig_atomic_t pending_folder_fd = -1;
termios saved_terminal;
volatile std::sig_atomic_t terminal_fd = -1;
void* volatile key_to_wipe = nullptr;
volatile std::size_t key_to_wipe_size = 0;

// The signals whose default action ends the process. SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and
// SIGSYS are left alone: they report a fault in the process itself, and sanitizers and debuggers
// own their handlers; no core is written for them (see secret_memory.h).
std::vector<int> TerminatingSignals() {
    std::vector<int> signals{SIGHUP, SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT, SIGPOLL, SIGPWR};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) signals.push_back(n);
    return signals;
}

// Ends the process by `signal_number` with its default action. Only async-signal-safe calls.
[[noreturn]] void EndBySignal(int signal_number) noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the default action ends the process
}

extern "C" void OnInterrupt(int signal_number) {
    if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
    if (const int folder = pending_folder_fd; folder >= 0) unlinkat(folder, pending_name, 0);
    pending_folder_fd = -1;
    // explicit_bzero only writes memory, which is safe in a signal handler.
    if (void* key = key_to_wipe) explicit_bzero(key, key_to_wipe_size);
    EndBySignal(signal_number);
}

}  // namespace

void InstallInterruptHandlers() {
    const std::vector<int> signals = TerminatingSignals();
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // While one runs, the others wait: the cleanup is done once, then the process ends.
    sigemptyset(&action.sa_mask);
    for (const int signal_number : signals) sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : signals) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void EndByBrokenPipe() noexcept { EndBySignal(SIGPIPE); }

void SetPendingTempFile(int folder_fd, const char* name) noexcept {
    pending_folder_fd = -1;
    if (name == nullptr || folder_fd < 0 || std::strlen(name) > NAME_MAX) return;
    std::strcpy(pending_name, name);
    pending_folder_fd = folder_fd;
}

void SetKeyToWipe(void* data, std::size_t size) noexcept {
    key_to_wipe = nullptr;
    key_to_wipe_size = size;
    key_to_wipe = data;
}

void SetTerminalToRestore(int fd, const termios* settings) noexcept {
    terminal_fd = -1;
    if (fd < 0 || settings == nullptr) return;
    saved_terminal = *settings;
    terminal_fd = fd;
}

}  // namespace Vdes
