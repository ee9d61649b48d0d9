#include "tools/vdes/six_bit_stream.h"

#include <algorithm>

namespace Vdes {

void SixBitEncoder::Feed(std::string_view bytes, std::string& text) {
    if (!held_.empty()) {
        const std::size_t take = std::min(bytes.size(), 3 - held_.size());
        held_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (held_.size() < 3) return;
        text += codec_.EncodeString(held_);
        held_.clear();
    }
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    if (whole > 0) text += codec_.EncodeString(std::string(bytes.substr(0, whole)));
    held_.assign(bytes.substr(whole));
}

void SixBitEncoder::Finish(std::string& text) {
    if (!held_.empty()) text += codec_.EncodeString(held_);
    held_.clear();
}

void SixBitDecoder::Feed(std::string_view text, std::string& bytes) {
    std::string group = std::move(held_);
    group.reserve(group.size() + text.size());
    for (const char c : text)
        if (c != '\n' && c != '\r') group.push_back(c);
    const std::size_t whole = group.size() - group.size() % 4;
    if (whole > 0) bytes += codec_.DecodeString(group.substr(0, whole));
    held_ = group.substr(whole);
}

void SixBitDecoder::Finish(std::string& bytes) {
    if (!held_.empty()) bytes += codec_.DecodeString(held_);
    held_.clear();
}

}  // namespace Vdes
