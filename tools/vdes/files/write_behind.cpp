// SPDX-License-Identifier: MIT
#include "tools/vdes/files/write_behind.h"

#include <algorithm>
#include <cstring>

namespace Vdes {

WriteBehindSink::WriteBehindSink(ByteSink& inner) : inner_(inner), writer_([this] { Run(); }) {}

WriteBehindSink::~WriteBehindSink() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void WriteBehindSink::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || queued_ > 0 || finishing_; });
        if (stop_ || (queued_ == 0 && finishing_)) return;
        // The oldest piece handed over; Write does not touch it until it is given back.
        const Piece& piece = ring_[(filling_ + Pieces - queued_) % Pieces];
        lock.unlock();
        std::optional<Failure> failure;
        try {
            inner_.Write(piece.bytes.data(), piece.size);
        } catch (const Failure& error) {
            failure = error;
        }
        lock.lock();
        --queued_;
        if (failure) {
            failure_ = failure;
            stop_ = true;
        }
        changed_.notify_all();
    }
}

void WriteBehindSink::ThrowIfFailed() {
    if (failure_) throw *failure_;
}

// Hands the filling piece to the writer and waits for a free one.
void WriteBehindSink::HandOver(std::unique_lock<std::mutex>& lock) {
    ++queued_;
    filling_ = (filling_ + 1) % Pieces;
    changed_.notify_all();
    changed_.wait(lock, [this] { return queued_ < Pieces || failure_; });
    ThrowIfFailed();
    ring_[filling_].size = 0;
}

void WriteBehindSink::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        Piece& piece = ring_[filling_];
        const std::size_t n = std::min(size, PieceSize - piece.size);
        std::memcpy(piece.bytes.data() + piece.size, data, n);
        piece.size += n;
        data += n;
        size -= n;
        if (piece.size == PieceSize) {
            std::unique_lock lock(mutex_);
            ThrowIfFailed();
            HandOver(lock);
        }
    }
}

void WriteBehindSink::Finish() {
    {
        std::unique_lock lock(mutex_);
        ThrowIfFailed();
        if (ring_[filling_].size > 0) HandOver(lock);
        finishing_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return queued_ == 0 || failure_; });
        ThrowIfFailed();
    }
    inner_.Finish();
}

}  // namespace Vdes
