// SPDX-License-Identifier: MIT
// The names of the ciphers, modes and paddings, and cipher names as OpenSSL spells them.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "des/cipher.h"
#include "des/core/padding.h"

namespace Des {

namespace {

struct AlgorithmRow {
    Algorithm algorithm;
    std::string_view name;
    std::size_t key_length;
};
constexpr AlgorithmRow kAlgorithms[] = {
    {Algorithm::Des, "des", 8},
    {Algorithm::DesEde, "des-ede", 16},
    {Algorithm::DesEde3, "des-ede3", 24},
    {Algorithm::Desx, "desx", 24},
};

struct ModeRow {
    Mode mode;
    std::string_view name;
};
constexpr ModeRow kModes[] = {
    {Mode::Ecb, "ecb"}, {Mode::Cbc, "cbc"}, {Mode::Cfb64, "cfb"}, {Mode::Cfb8, "cfb8"}, {Mode::Ofb, "ofb"},
    {Mode::Ofb8, "ofb8"},
};

// Names that are not <cipher>-<mode>.
struct AliasRow {
    std::string_view name;
    CipherSpec spec;
};
constexpr AliasRow kAliases[] = {
    {"des", {Algorithm::Des, Mode::Cbc}},
    {"des-ede", {Algorithm::DesEde, Mode::Ecb}},
    {"des-ede3", {Algorithm::DesEde3, Mode::Ecb}},
    {"des3", {Algorithm::DesEde3, Mode::Cbc}},
    {"desx", {Algorithm::Desx, Mode::Cbc}},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

[[noreturn]] void Unknown(const char* what, std::size_t value) {
    throw Error(ErrorCode::UnknownName, std::string("no ") + what + " of value " + std::to_string(value));
}

const AlgorithmRow& RowOf(Algorithm a) {
    const auto i = static_cast<std::size_t>(a);
    if (i >= std::size(kAlgorithms)) Unknown("cipher", i);
    return kAlgorithms[i];
}

const ModeRow& RowOf(Mode m) {
    const auto i = static_cast<std::size_t>(m);
    if (i >= std::size(kModes)) Unknown("mode", i);
    return kModes[i];
}

}  // namespace

std::size_t KeyLength(Algorithm algorithm) { return RowOf(algorithm).key_length; }

std::size_t IvLength(Mode mode) { return RowOf(mode).mode == Mode::Ecb ? 0 : kIvSize; }

std::string_view Name(Algorithm algorithm) { return RowOf(algorithm).name; }
std::string_view Name(Mode mode) { return RowOf(mode).name; }
std::string_view Name(Padding padding) { return api::RowOf(padding).name; }

Padding PaddingNamed(std::string_view name) {
    const std::string lower = Lower(name);
    std::size_t count = 0;
    const api::PaddingRow* rows = api::PaddingRows(count);
    for (std::size_t i = 0; i < count; ++i)
        if (lower == rows[i].name) return rows[i].padding;
    throw Error(ErrorCode::UnknownName,
                "unknown padding '" + std::string(name) + "': use none, pkcs7, zero, x923, iso7816, iso10126, space or mcrypt");
}

Mode ModeNamed(std::string_view name) {
    const std::string lower = Lower(name);
    if (lower == "cfb64") return Mode::Cfb64;
    for (const ModeRow& m : kModes)
        if (lower == m.name) return m.mode;
    throw Error(ErrorCode::UnknownName, "unknown mode '" + std::string(name) + "': use ecb, cbc, cfb, cfb8 or ofb");
}

CipherSpec CipherNamed(std::string_view name) {
    const std::string lower = Lower(name);
    for (const AliasRow& alias : kAliases)
        if (lower == alias.name) return alias.spec;
    for (const AlgorithmRow& a : kAlgorithms) {
        const std::string prefix = std::string(a.name) + "-";
        if (lower.rfind(prefix, 0) != 0) continue;
        const std::string_view mode = std::string_view(lower).substr(prefix.size());
        if (mode == "cfb64") return {a.algorithm, Mode::Cfb64};
        for (const ModeRow& m : kModes)
            if (mode == m.name) return {a.algorithm, m.mode};
    }
    throw Error(ErrorCode::UnknownName, "unknown cipher '" + std::string(name) +
                                            "': use des, des-ede, des-ede3 or desx, then -ecb, -cbc, -cfb, -cfb8 or -ofb "
                                            "(as in des-ede3-cbc)");
}

std::string Name(CipherSpec spec) { return std::string(Name(spec.algorithm)) + "-" + std::string(Name(spec.mode)); }

}  // namespace Des
