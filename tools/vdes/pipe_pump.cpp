#include "tools/vdes/pipe_pump.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "tools/vdes/failure.h"
#include "tools/vdes/input_file.h"
#include "tools/vdes/six_bit_stream.h"

namespace Vdes {

namespace {

constexpr std::size_t PieceSize = 64 * 1024;  // a multiple of 3 and of 4, so text groups rarely wait

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe MakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw Failure(ExitIo, ErrnoMessage("cannot make a pipe", errno));
    fcntl(ends[1], F_SETPIPE_SZ, 256 * 1024);  // fewer switches between the threads; best effort
    return {ends[0], ends[1]};
}

void CloseOnce(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string DevFd(int fd) { return "/dev/fd/" + std::to_string(fd); }

// Writes to a pipe; false when the reader has gone (EPIPE) or the write fails otherwise.
bool WriteToPipe(int fd, std::string_view data) {
    try {
        WriteAll(fd, data.data(), data.size(), "pipe");
        return true;
    } catch (const Failure&) {
        return false;
    }
}

}  // namespace

struct InputPump::State {
    int source = -1;
    std::string source_name;
    DataForm form = DataForm::Raw;
    Pipe pipe;
    std::atomic<std::uint64_t> bytes_read{0};
    std::atomic<bool> done{false};
    mutable std::mutex mutex;
    std::string error;

    void Run() {
        std::vector<char> piece(PieceSize);
        std::string out;
        SixBitDecoder decoder;
        try {
            for (;;) {
                const std::size_t n = ReadSome(source, piece.data(), piece.size(), source_name);
                if (n == 0) break;
                bytes_read.fetch_add(n, std::memory_order_relaxed);
                std::string_view data(piece.data(), n);  // raw bytes go on as they came
                if (form == DataForm::SixBitText) {
                    out.clear();
                    decoder.Feed(data, out);
                    data = out;
                }
                if (!WriteToPipe(pipe.write_end, data)) break;  // the component stopped reading
            }
            out.clear();
            if (form == DataForm::SixBitText) decoder.Finish(out);
            WriteToPipe(pipe.write_end, out);
        } catch (const Failure& failure) {
            const std::lock_guard lock(mutex);
            error = failure.what();
        }
        CloseOnce(pipe.write_end);
        done = true;
    }
};

InputPump::InputPump(int source_fd, const std::string& source_name, DataForm form)
    : state_(std::make_shared<State>()) {
    state_->source = source_fd;
    state_->source_name = source_name;
    state_->form = form;
    state_->pipe = MakePipe();
    thread_ = std::thread([state = state_] { state->Run(); });
}

InputPump::~InputPump() {
    if (thread_.joinable()) Finish(false);
}

std::string InputPump::ComponentPath() const { return DevFd(state_->pipe.read_end); }

const std::atomic<std::uint64_t>& InputPump::BytesRead() const noexcept { return state_->bytes_read; }

void InputPump::Finish(bool read_to_end) {
    // Once the read end is closed a thread still writing gets EPIPE and ends.
    CloseOnce(state_->pipe.read_end);
    if (!thread_.joinable()) return;
    if (read_to_end || state_->done)
        thread_.join();
    else
        thread_.detach();  // it may wait on a terminal; it holds its own share of the state
}

std::string InputPump::Error() const {
    const std::lock_guard lock(state_->mutex);
    return state_->error;
}

struct OutputPump::State {
    int target = -1;
    std::string target_name;
    DataForm form = DataForm::Raw;
    Pipe pipe;
    std::atomic<std::uint64_t> bytes_read{0};
    mutable std::mutex mutex;
    std::string error;

    void Write(std::string_view data) {
        {
            const std::lock_guard lock(mutex);
            if (!error.empty()) return;  // after a failure the rest is only drained
        }
        try {
            WriteAll(target, data.data(), data.size(), target_name);
        } catch (const Failure& failure) {
            const std::lock_guard lock(mutex);
            error = failure.what();
        }
    }

    void Run() {
        std::vector<char> piece(PieceSize);
        std::string out;
        SixBitEncoder encoder;
        try {
            for (;;) {
                const std::size_t n = ReadSome(pipe.read_end, piece.data(), piece.size(), "pipe");
                if (n == 0) break;
                bytes_read.fetch_add(n, std::memory_order_relaxed);
                std::string_view data(piece.data(), n);  // raw bytes go on as they came
                if (form == DataForm::SixBitText) {
                    out.clear();
                    encoder.Feed(data, out);
                    data = out;
                }
                Write(data);
            }
            if (form == DataForm::SixBitText) {
                out.clear();
                encoder.Finish(out);
                out.push_back('\n');
                Write(out);
            }
        } catch (const Failure& failure) {
            const std::lock_guard lock(mutex);
            if (error.empty()) error = failure.what();
        }
        CloseOnce(pipe.read_end);
    }
};

OutputPump::OutputPump(int target_fd, const std::string& target_name, DataForm form)
    : state_(std::make_shared<State>()) {
    state_->target = target_fd;
    state_->target_name = target_name;
    state_->form = form;
    state_->pipe = MakePipe();
    thread_ = std::thread([state = state_] { state->Run(); });
}

OutputPump::~OutputPump() {
    if (thread_.joinable()) Finish();
}

std::string OutputPump::ComponentPath() const { return DevFd(state_->pipe.write_end); }

const std::atomic<std::uint64_t>& OutputPump::BytesRead() const noexcept { return state_->bytes_read; }

void OutputPump::Finish() {
    // The component has closed its own descriptor; with ours closed too the thread sees the end.
    CloseOnce(state_->pipe.write_end);
    if (thread_.joinable()) thread_.join();
}

std::string OutputPump::Error() const {
    const std::lock_guard lock(state_->mutex);
    return state_->error;
}

}  // namespace Vdes
