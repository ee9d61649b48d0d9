// SPDX-License-Identifier: MIT
// A sink that writes on a thread of its own, so that the writes of a large output overlap with
// the reads and the cipher of the loop. Used for regular files only: their writes never wait on
// another process, so the thread can always be joined. Memory stays constant: a ring of four
// 256 KiB pieces (larger pieces than the loop's writes: fewer hand-overs between the threads).
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/process/failure.h"

namespace Vdes {

class WriteBehindSink final : public ByteSink {
public:
    explicit WriteBehindSink(ByteSink& inner);
    // Stops the thread; what was not yet written is dropped (the run failed).
    ~WriteBehindSink() override;
    WriteBehindSink(const WriteBehindSink&) = delete;
    WriteBehindSink& operator=(const WriteBehindSink&) = delete;

    // Takes the bytes; a failure of an earlier write is thrown here or at Finish.
    void Write(const std::uint8_t* data, std::size_t size) override;
    // Writes the rest, finishes `inner` and waits; throws the first failure.
    void Finish() override;

private:
    static constexpr std::size_t Pieces = 4;
    static constexpr std::size_t PieceSize = 256 * 1024;
    struct Piece {
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(PieceSize);
        std::size_t size = 0;
    };

    void Run();
    void HandOver(std::unique_lock<std::mutex>& lock);
    void ThrowIfFailed();

    ByteSink& inner_;
    std::array<Piece, Pieces> ring_;
    std::size_t filling_ = 0;  // the piece Write fills; not handed over
    std::size_t queued_ = 0;   // pieces handed over and not yet written, the oldest first
    bool finishing_ = false;   // no more pieces will come
    bool stop_ = false;
    std::optional<Failure> failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread writer_;
};

}  // namespace Vdes
