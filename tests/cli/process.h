// SPDX-License-Identifier: MIT
// Runs a program for the end-to-end tests: posix_spawn in a session of its own (so it has no
// controlling terminal unless a test gives it one), standard input from a pipe that the test feeds,
// standard output and error captured in memory files, extra descriptors from strings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace CliTest {

struct Result {
    int exit_code = -1;          // the exit status, or 128 + the signal that ended the process
    std::string out, err;
    bool timed_out = false;      // it did not end in time and was killed (SIGKILL) by the harness
    long max_rss_kib = 0;        // peak resident size of the process (spawned from this process, it
                                 // counts this one's resident size too: compare two runs)
};

struct Options {
    std::string input;                          // written to standard input, then closed
    std::size_t input_repeat = 1;               // ... this many times over (large inputs, small memory)
    bool keep_input_open = false;               // leave standard input open for Process::WriteInput
    std::map<std::string, std::string> env;     // added to (or replacing in) the test's environment
    std::vector<std::string> unset_env;         // removed from it
    std::map<int, std::string> fds;             // descriptor N reads this text
    std::optional<std::string> terminal;        // a pty slave to make the controlling terminal
    bool stdout_to_terminal = false;            // standard output goes to that terminal too
    bool stderr_to_terminal = false;            // standard error too (not captured in err then)
};

class Process {
public:
    // Starts `args[0]`, searched in PATH when it holds no slash.
    Process(const std::vector<std::string>& args, const Options& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const noexcept { return pid_; }
    void WriteInput(const std::string& data);
    void CloseInput();
    // Waits for the end and collects what it wrote. A process that has not ended after
    // `timeout_ms` is killed and reaped, and the result says so (timed_out, a line in err): a
    // test fails instead of hanging, and leaves no process behind.
    Result Wait(int timeout_ms = DefaultTimeoutMs);
    // Sends `signal_number`, then waits as Wait does. Under ThreadSanitizer the signal is sent
    // again every half second until the process ends: that runtime takes an asynchronous signal
    // in its own handler and runs the program's handler later, and a signal that arrives as a
    // blocking read returns can be lost that way (a repeated one is handled). Elsewhere it is
    // sent once: the program must act on the first.
    Result EndBySignal(int signal_number, int timeout_ms = DefaultTimeoutMs);

    // Below the tests' own time limit, so that the harness, not the test runner, ends a hang.
    static constexpr int DefaultTimeoutMs = 200000;

private:
    // Waits up to `timeout_ms` for the end; false if the process is still running.
    bool Ended(int timeout_ms);
    Result Collect(bool timed_out);

    pid_t pid_ = -1;
    int pid_fd_ = -1;  // a pidfd to poll for the end, where the kernel has them
    int stdin_fd_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::thread feeder_;
    bool waited_ = false;
};

Result Run(const std::vector<std::string>& args, const Options& options = {});

// A pseudo-terminal whose slave a child can take as its controlling terminal.
class Pty {
public:
    Pty();
    ~Pty();
    const std::string& SlaveName() const noexcept { return slave_; }
    // Reads what the child wrote to the terminal until `text` appears or `timeout_ms` pass;
    // returns everything read so far.
    std::string ReadUntil(const std::string& text, int timeout_ms);
    void Type(const std::string& text);
    // The width the terminal reports (TIOCGWINSZ) to whoever has it open.
    void SetWidth(int columns);

private:
    int master_ = -1;
    std::string slave_;
    std::string seen_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// A key or passphrase file as vdes takes one: the owner's alone (0600), with one name.
void WriteSecretFile(const std::string& path, const std::string& data);
// A fresh temporary folder, removed with its content by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const noexcept { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names of the files in the folder.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

}  // namespace CliTest
