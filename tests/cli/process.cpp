// SPDX-License-Identifier: MIT
#include "tests/cli/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace CliTest {

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool UnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool UnderThreadSanitizer = true;
#else
constexpr bool UnderThreadSanitizer = false;
#endif
#else
constexpr bool UnderThreadSanitizer = false;
#endif

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void WriteAllTo(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the child closed its input; what it did with it is the test's business
        done += static_cast<std::size_t>(n);
    }
}

std::string ReadAllFrom(int fd) {
    std::string text;
    char buffer[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::vector<std::string> Environment(const Options& options) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& name : options.unset_env) env.erase(name);
    for (const auto& [name, value] : options.env) env[name] = value;
    std::vector<std::string> list;
    for (const auto& [name, value] : env) list.push_back(name + "=" + value);
    return list;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Process::Process(const std::vector<std::string>& args, const Options& options) {
    // A child that exits before reading all its input must not kill the test with SIGPIPE.
    static const bool sigpipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)sigpipe_ignored;
    int in_pipe[2];
    Check(pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
    out_fd_ = memfd_create("stdout", MFD_CLOEXEC);
    err_fd_ = memfd_create("stderr", MFD_CLOEXEC);
    Check(out_fd_ >= 0 && err_fd_ >= 0, "memfd_create");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd_, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd_, 2);
    std::vector<int> to_close{in_pipe[0]};
    for (const auto& [fd, text] : options.fds) {
        int data[2];
        Check(pipe2(data, O_CLOEXEC) == 0, "pipe");
        WriteAllTo(data[1], text);  // small texts: they fit in the pipe
        close(data[1]);
        posix_spawn_file_actions_adddup2(&actions, data[0], fd);
        to_close.push_back(data[0]);
    }
    if (options.terminal) {
        // After setsid the first terminal opened becomes the controlling one.
        posix_spawn_file_actions_addopen(&actions, 63, options.terminal->c_str(), O_RDWR, 0);
        if (options.stdout_to_terminal) posix_spawn_file_actions_adddup2(&actions, 63, 1);
        if (options.stderr_to_terminal) posix_spawn_file_actions_adddup2(&actions, 63, 2);
        posix_spawn_file_actions_addclose(&actions, 63);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_strings = args;
    std::vector<std::string> env_strings = Environment(options);
    auto argv = Pointers(argv_strings);
    auto envp = Pointers(env_strings);
    const int error = posix_spawnp(&pid_, args.at(0).c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (const int fd : to_close) close(fd);
    if (error != 0) {
        close(in_pipe[1]);
        errno = error;
        Check(false, "posix_spawn");
    }
    stdin_fd_ = in_pipe[1];
#ifdef SYS_pidfd_open
    pid_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#endif
    if (!options.keep_input_open) {
        const int fd = stdin_fd_;
        stdin_fd_ = -1;
        feeder_ = std::thread([fd, input = options.input, repeat = options.input_repeat] {
            for (std::size_t i = 0; i < repeat; ++i) WriteAllTo(fd, input);
            close(fd);
        });
    } else {
        WriteInput(options.input);
    }
}

Process::~Process() {
    if (!waited_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (pid_fd_ >= 0) close(pid_fd_);
    close(out_fd_);
    close(err_fd_);
}

void Process::WriteInput(const std::string& data) { WriteAllTo(stdin_fd_, data); }

void Process::CloseInput() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
}

bool Process::Ended(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (pid_fd_ >= 0) {
            pollfd ended{pid_fd_, POLLIN, 0};
            const int n = poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (n > 0) return true;
            if (n == 0) return false;
            if (errno != EINTR) Check(false, "poll");
        } else {
            // No pidfd (an old kernel, an emulator): ask without reaping, a millisecond apart.
            siginfo_t info{};
            Check(waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno == EINTR, "waitid");
            if (info.si_pid == pid_) return true;
            if (left.count() <= 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

Result Process::Collect(bool timed_out) {
    Result result;
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    waited_ = true;
    CloseInput();
    if (feeder_.joinable()) feeder_.join();
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.max_rss_kib = usage.ru_maxrss;
    result.out = ReadAllFrom(out_fd_);
    result.err = ReadAllFrom(err_fd_);
    result.timed_out = timed_out;
    if (timed_out) result.err += "\n[test harness: the process had not ended in time and was killed]\n";
    return result;
}

Result Process::Wait(int timeout_ms) {
    const bool timed_out = !Ended(timeout_ms);
    if (timed_out) kill(pid_, SIGKILL);
    return Collect(timed_out);
}

Result Process::EndBySignal(int signal_number, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    kill(pid_, signal_number);
    if (UnderThreadSanitizer) {
        while (!Ended(500) && std::chrono::steady_clock::now() < deadline) kill(pid_, signal_number);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return Wait(static_cast<int>(std::max<long long>(left.count(), 0)));
}

Result Run(const std::vector<std::string>& args, const Options& options) {
    Process process(args, options);
    return process.Wait();
}

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0, "pty");
    slave_ = ptsname(master_);
}

Pty::~Pty() { close(master_); }

std::string Pty::ReadUntil(const std::string& text, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd poll_fd{master_, POLLIN, 0};
        // Until the child opens the slave the master reports a hang-up at once: wait, then ask again.
        if (poll(&poll_fd, 1, 20) == 1 && (poll_fd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) seen_.append(buffer, static_cast<std::size_t>(n));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return seen_;
}

void Pty::Type(const std::string& text) { WriteAllTo(master_, text); }

void Pty::SetWidth(int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    Check(ioctl(master_, TIOCSWINSZ, &size) == 0, "TIOCSWINSZ");
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << data;
    if (!file) throw std::runtime_error("cannot write " + path);
}

void WriteSecretFile(const std::string& path, const std::string& data) {
    WriteFile(path, data);
    Check(chmod(path.c_str(), 0600) == 0, "chmod");
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vdes-test-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace CliTest
