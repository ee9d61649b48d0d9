// SPDX-License-Identifier: MIT
// The progress line on standard error: bytes done, rate and, when the size is known, a bar, the
// share done and the time left. A thread of its own redraws it four times a second from a sampler
// that reads a count the work keeps anyway (a counter bumped once per 64 KiB, a file's size), so
// the work itself pays nothing measurable.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Vdes {

enum class ProgressChoice { Auto, Always, Never };

// Auto shows the line only when standard error is a terminal, the input is not one (someone may be
// typing into it) and the input is large: a known size of at least 4 MiB, or an unknown size once
// the work has run for a second.
bool WantProgress(ProgressChoice choice, bool quiet, bool input_is_terminal, std::optional<std::uint64_t> size);

// "12.4 MiB": a count of bytes as the progress line and the FILE... summary show it.
std::string SizeText(std::uint64_t bytes);

class ProgressBar {
public:
    // Draws nothing until `delay_ms` has passed (0 with --progress). A `label` (the file and its
    // place among FILE..., as "[2/3] b.csv") leads the line.
    using Sampler = std::function<std::uint64_t()>;  // bytes done so far; called from the bar's thread
    ProgressBar(Sampler done, std::optional<std::uint64_t> total, int delay_ms, std::string label = {});
    // Stops the thread and clears the line.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // The line for `done` bytes after `seconds`, `width` columns at most (exposed for tests). A
    // label longer than a third of the width keeps its end, after "...".
    static std::string Line(std::uint64_t done, std::optional<std::uint64_t> total, double seconds, int width,
                            const std::string& label = {});

private:
    void Run();

    Sampler done_;
    std::optional<std::uint64_t> total_;
    int delay_ms_;
    std::string label_;
    std::mutex mutex_;
    std::condition_variable stop_signal_;
    bool stop_ = false;
    bool drawn_ = false;
    std::thread thread_;
};

}  // namespace Vdes
