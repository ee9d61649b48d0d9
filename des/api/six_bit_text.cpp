// SPDX-License-Identifier: MIT
// The API's six-bit text: the core's codec (des/core/six_bit.h), whole and in pieces.
#include "des/six_bit_text.h"

#include <algorithm>

#include "des/core/six_bit.h"

namespace Des {

namespace {

// Appends the text of `n` bytes at `in` to `text`.
void AppendText(const std::uint8_t* in, std::size_t n, std::string& text) {
    const std::size_t at = text.size();
    text.resize(at + core::SixBitTextLength(n));
    core::EncodeSixBit(in, n, text.data() + at);
}

// Appends the bytes of `m` characters at `in` to `bytes`.
void AppendBytes(const char* in, std::size_t m, std::string& bytes) {
    const std::size_t at = bytes.size();
    bytes.resize(at + core::SixBitDataLength(m));
    core::DecodeSixBit(in, m, reinterpret_cast<std::uint8_t*>(bytes.data() + at));
}

// Tops `held` up to a whole group from the front of `in` (which loses what it gives); true when
// the group is whole.
template <class T, std::size_t N>
bool TopUp(std::array<T, N>& held, std::size_t& count, const T*& in, std::size_t& n) {
    const std::size_t take = std::min(n, N - count);
    std::copy_n(in, take, held.begin() + static_cast<std::ptrdiff_t>(count));
    count += take;
    in += take;
    n -= take;
    return count == N;
}

}  // namespace

std::string EncodeSixBit(ByteView bytes) {
    std::string text;
    AppendText(bytes.data(), bytes.size(), text);
    return text;
}

std::string DecodeSixBit(std::string_view text) {
    std::string bytes;
    AppendBytes(text.data(), text.size(), bytes);
    return bytes;
}

std::size_t SixBitPrefixLength(std::string_view text) noexcept {
    return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), core::InSixBitAlphabet) - text.begin());
}

void SixBitEncoder::Update(ByteView bytes, std::string& text) {
    const std::uint8_t* in = bytes.data();
    std::size_t n = bytes.size();
    if (held_count_ > 0) {
        if (!TopUp(held_, held_count_, in, n)) return;
        AppendText(held_.data(), held_.size(), text);
        held_count_ = 0;
    }
    const std::size_t whole = n - n % 3;
    AppendText(in, whole, text);
    held_count_ = n - whole;
    std::copy_n(in + whole, held_count_, held_.begin());
}

void SixBitEncoder::Finish(std::string& text) {
    AppendText(held_.data(), held_count_, text);
    held_count_ = 0;
}

void SixBitDecoder::Update(std::string_view text, std::string& bytes) {
    const char* in = text.data();
    std::size_t m = text.size();
    if (held_count_ > 0) {
        if (!TopUp(held_, held_count_, in, m)) return;
        AppendBytes(held_.data(), held_.size(), bytes);
        held_count_ = 0;
    }
    const std::size_t whole = m - m % 4;
    AppendBytes(in, whole, bytes);
    held_count_ = m - whole;
    std::copy_n(in + whole, held_count_, held_.begin());
}

void SixBitDecoder::Finish(std::string& bytes) {
    AppendBytes(held_.data(), held_count_, bytes);
    held_count_ = 0;
}

}  // namespace Des
