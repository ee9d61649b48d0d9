// SPDX-License-Identifier: MIT
#include "tools/vdes/files/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Vdes {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t LargeInput = 4u << 20;
constexpr double MinSecondsForRate = 0.2;

std::string Bytes(double n) {
    static constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (n >= 1024 && unit < 4) {
        n /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", n, units[unit]);
    return text;
}

// Text is built with append throughout: g++ 12 warns wrongly (-Wrestrict) on chains of
// operator+ with a literal first.
std::string Duration(double seconds) {
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
}

void Put(const std::string& text) {
    // One write per redraw; a failure to draw is no failure of the work.
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

bool WantProgress(ProgressChoice choice, bool quiet, bool input_is_terminal, std::optional<std::uint64_t> size) {
    if (choice == ProgressChoice::Always) return true;
    if (choice == ProgressChoice::Never || quiet) return false;
    if (isatty(STDERR_FILENO) != 1 || input_is_terminal) return false;
    return !size || *size >= LargeInput;
}

std::string SizeText(std::uint64_t bytes) { return Bytes(static_cast<double>(bytes)); }

ProgressBar::ProgressBar(Sampler done, std::optional<std::uint64_t> total, int delay_ms, std::string label)
    : done_(std::move(done)), total_(total), delay_ms_(delay_ms), label_(std::move(label)), thread_([this] { Run(); }) {}

ProgressBar::~ProgressBar() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stop_signal_.notify_one();
    thread_.join();
    if (drawn_) Put("\r\033[K");
}

void ProgressBar::Run() {
    const auto start = Clock::now();
    std::unique_lock lock(mutex_);
    // With no delay (--progress) at least one line is drawn, however short the work.
    if (delay_ms_ > 0 && stop_signal_.wait_for(lock, std::chrono::milliseconds(delay_ms_), [this] { return stop_; }))
        return;
    do {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::string text = "\r";
        text.append(Line(done_(), total_, seconds, TerminalWidth() - 1, label_)).append("\033[K");
        Put(text);
        drawn_ = true;
    } while (!stop_signal_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; }));
}

std::string ProgressBar::Line(std::uint64_t done, std::optional<std::uint64_t> total, double seconds, int width,
                              const std::string& label) {
    // The first line of --progress is drawn at once: a rate over a few microseconds means nothing.
    const double rate = seconds >= MinSecondsForRate ? static_cast<double>(done) / seconds : 0;
    const std::string rate_text = rate > 0 ? Bytes(rate).append("/s") : std::string("--.- B/s");
    std::string head;
    if (!label.empty()) {
        const std::size_t room = static_cast<std::size_t>(std::max(width / 3, 8));
        if (label.size() <= room)
            head.append(label);
        else {
            std::size_t start = label.size() - (room - 3);
            while (start < label.size() && (static_cast<unsigned char>(label[start]) & 0xC0) == 0x80) ++start;  // whole characters
            head.append("...").append(label, start);
        }
        head.append("  ");
    }
    head.append(Bytes(static_cast<double>(done)));
    std::string tail;
    if (total && *total > 0) {
        const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(*total));
        head.append(" / ").append(Bytes(static_cast<double>(*total)));
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
        tail.append("  ").append(percent);
        tail.append("  ").append(rate_text);
        if (rate > 0 && done < *total)
            tail.append("  ").append(Duration(static_cast<double>(*total - done) / rate)).append(" left");
        const int bar = width - static_cast<int>(head.size() + tail.size()) - 4;
        if (bar >= 10) {
            const auto filled = static_cast<std::size_t>(share * bar);
            head.append("  [").append(filled, '#').append(static_cast<std::size_t>(bar) - filled, '.').append("]");
        }
    } else {
        tail.append("  ").append(rate_text);
    }
    head.append(tail);
    if (head.size() > static_cast<std::size_t>(width)) head.resize(static_cast<std::size_t>(width));  // never wrap
    return head;
}

}  // namespace Vdes
