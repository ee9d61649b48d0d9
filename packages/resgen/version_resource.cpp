// SPDX-License-Identifier: MIT
#include "version_resource.h"

#include <string_view>

#include "little_endian.h"

namespace ResGen {

namespace {

using Bytes = std::vector<std::uint8_t>;

void Align4(Bytes& out) { out.resize((out.size() + 3) & ~std::size_t{3}, 0); }
void PutText(Bytes& out, std::string_view ascii) {
    for (const char c : ascii) Put16(out, static_cast<unsigned char>(c));
    Put16(out, 0);
}

// One node: wLength, wValueLength, wType, key, padding, value, padding, children.
Bytes Node(std::string_view key, const Bytes& value, std::uint16_t value_length, bool text,
           const std::vector<Bytes>& children = {}) {
    Bytes out(6, 0);
    PutText(out, key);
    Align4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Align4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    out[0] = static_cast<std::uint8_t>(out.size());
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    out[2] = static_cast<std::uint8_t>(value_length);
    out[3] = static_cast<std::uint8_t>(value_length >> 8);
    out[4] = text ? 1 : 0;
    return out;
}

Bytes String(std::string_view key, std::string_view text) {
    Bytes value;
    PutText(value, text);
    return Node(key, value, static_cast<std::uint16_t>(text.size() + 1), true);  // the length counts the NUL character
}

}  // namespace

const char* const kVersionKeys[10] = {"CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
                                      "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

Bytes EncodeVersionResource(const std::array<std::uint16_t, 4>& v, const std::map<std::string, std::string>& texts) {
    const std::uint32_t ms = (std::uint32_t{v[0]} << 16) | v[1];
    const std::uint32_t ls = (std::uint32_t{v[2]} << 16) | v[3];
    Bytes fixed;
    for (const std::uint32_t word : {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls,
                                     0x3Fu,          // flags mask
                                     0u,             // flags
                                     0x00040004u,    // VOS_NT_WINDOWS32
                                     2u,             // VFT_DLL
                                     0u, 0u, 0u})    // subtype, date
        Put32(fixed, word);

    std::vector<Bytes> strings;
    for (const char* key : kVersionKeys) {
        const auto text = texts.find(key);
        strings.push_back(String(key, text == texts.end() ? std::string_view() : std::string_view(text->second)));
    }
    const Bytes table = Node("040904E4", {}, 0, true, strings);
    const Bytes string_info = Node("StringFileInfo", {}, 0, true, {table});
    Bytes translation;
    Put16(translation, 0x0409);
    Put16(translation, 0x04E4);
    const Bytes var = Node("Translation", translation, 4, false);
    const Bytes var_info = Node("VarFileInfo", {}, 0, true, {var});
    return Node("VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), false, {string_info, var_info});
}

}  // namespace ResGen
