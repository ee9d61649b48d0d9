// The component's file operations read and write files by name. Regular files vdes hands them
// directly; for standard input and output, devices and the six-bit text form it hands them the
// end of a pipe ("/dev/fd/N") and moves the bytes between that pipe and the real input or output
// on a thread of its own, in constant memory. The component sees a byte stream either way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Vdes {

enum class DataForm { Raw, SixBitText };

// Reads the input (decoding six-bit text when asked) into a pipe that the component reads.
class InputPump {
public:
    // Throws Failure(ExitIo) when the pipe cannot be made.
    InputPump(int source_fd, const std::string& source_name, DataForm form);
    ~InputPump();
    InputPump(const InputPump&) = delete;
    InputPump& operator=(const InputPump&) = delete;

    // The name the component opens.
    std::string ComponentPath() const;
    // Bytes read from the input so far (for the progress line).
    const std::atomic<std::uint64_t>& BytesRead() const noexcept;
    // Call once the component has returned; `read_to_end` when it reported success, so it has read
    // everything. Otherwise the thread may be waiting on a terminal and is left to the process exit.
    void Finish(bool read_to_end);
    // Why reading the input failed, naming it; empty when it did not.
    std::string Error() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Reads what the component writes into a pipe and writes it to the output (as six-bit text with a
// closing line break, when asked).
class OutputPump {
public:
    OutputPump(int target_fd, const std::string& target_name, DataForm form);
    ~OutputPump();
    OutputPump(const OutputPump&) = delete;
    OutputPump& operator=(const OutputPump&) = delete;

    std::string ComponentPath() const;
    // Bytes the component has written so far.
    const std::atomic<std::uint64_t>& BytesRead() const noexcept;
    // Call once the component has returned (and closed its file): writes the rest and waits.
    void Finish();
    std::string Error() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace Vdes
