// SPDX-License-Identifier: MIT
#include "tools/vdes/run/ciphertext_hints.h"

#include <algorithm>
#include <cstring>

namespace Vdes {

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, const char* text) {
    const std::size_t n = std::strlen(text);
    return bytes.size() >= n && std::memcmp(bytes.data(), text, n) == 0;
}

// Sixteen bytes of base64 text (or all of a shorter input, from 8 on): a ciphertext's bytes are
// all in that alphabet about once in 10^9.
bool LooksLikeBase64(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return false;
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=' || c == '\n' || c == '\r';
    });
}

}  // namespace

std::string CiphertextHint(std::span<const std::uint8_t> first, const CipherPlan& plan) {
    if (!plan.Decrypt()) return {};
    if (plan.text == TextForm::Raw && LooksLikeBase64(first)) {
        // "Salted__" in base64.
        if (StartsWith(first, "U2FsdGVkX1"))
            return std::string("this looks like an openssl passphrase file in base64 (openssl enc -a): add -a") +
                   (plan.pass ? "" : " and --pass SOURCE instead of the key and IV");
        return "this looks like base64 (openssl enc -a): add -a";
    }
    if (!plan.pass && StartsWith(first, "Salted__"))
        return "this looks like an openssl passphrase file (it starts with \"Salted__\"): add --pass SOURCE instead of "
               "the key and IV";
    return {};
}

}  // namespace Vdes
