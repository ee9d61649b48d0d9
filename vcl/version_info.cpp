// SPDX-License-Identifier: MIT
#include "vcl/version_info.h"

#include <functional>

namespace Vcl {

namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;

// One node of the resource: wLength, wValueLength, wType, a NUL-ended UTF-16 key, padding to 4,
// the value, padding, then child nodes up to wLength.
struct TNode {
    std::string Key;
    std::span<const std::uint8_t> Value;
    std::span<const std::uint8_t> Children;
    bool Text;
};

std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The UTF-16 text up to its NUL, kept as ASCII (other characters become '?').
std::string Narrow(std::span<const std::uint8_t> d, std::size_t& at, std::size_t end) {
    std::string text;
    while (at + 2 <= end) {
        const std::uint16_t c = U16(d, at);
        at += 2;
        if (c == 0) return text;
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text;
}

std::optional<TNode> ReadNode(std::span<const std::uint8_t> d, std::size_t& at) {
    if (at + 6 > d.size()) return std::nullopt;
    const std::size_t start = at;
    const std::size_t length = U16(d, at);
    const std::size_t value_length = U16(d, at + 2);
    const bool text = U16(d, at + 4) == 1;
    if (length < 6 || start + length > d.size()) return std::nullopt;
    const std::size_t end = start + length;
    std::size_t pos = start + 6;
    TNode node{Narrow(d, pos, end), {}, {}, text};
    pos = Align4(pos);
    const std::size_t value_bytes = text ? value_length * 2 : value_length;
    if (pos + value_bytes > end) return std::nullopt;
    node.Value = d.subspan(pos, value_bytes);
    pos = std::min(Align4(pos + value_bytes), end);
    node.Children = d.subspan(pos, end - pos);
    at = Align4(end);
    return node;
}

TVersionNumber Number(std::span<const std::uint8_t> v, std::size_t at) {
    return {U16(v, at + 2), U16(v, at), U16(v, at + 6), U16(v, at + 4)};
}

}  // namespace

std::optional<TVersionInfo> ParseVersionInfo(std::span<const std::uint8_t> resource) {
    std::size_t at = 0;
    const auto root = ReadNode(resource, at);
    if (!root || root->Key != "VS_VERSION_INFO" || root->Value.size() < 52) return std::nullopt;
    const auto& v = root->Value;
    if ((U16(v, 0) | (std::uint32_t{U16(v, 2)} << 16)) != kFixedSignature) return std::nullopt;
    TVersionInfo info{Number(v, 8), Number(v, 16), {}};

    // StringFileInfo -> string tables -> strings: depth 2 holds the strings.
    std::function<void(std::span<const std::uint8_t>, int)> walk = [&](std::span<const std::uint8_t> d, int depth) {
        std::size_t pos = 0;
        while (pos < d.size()) {
            const auto node = ReadNode(d, pos);
            if (!node) return;
            if (depth == 2) {
                std::size_t vpos = 0;
                info.Strings.emplace_back(node->Key, Narrow(node->Value, vpos, node->Value.size()));
            } else if (depth > 0 || node->Key == "StringFileInfo") {
                walk(node->Children, depth + 1);
            }
        }
    };
    walk(root->Children, 0);
    return info;
}

std::string VersionText(const TVersionNumber& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

}  // namespace Vcl
