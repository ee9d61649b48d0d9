// SPDX-License-Identifier: MIT
// libFuzzer target for vdes's base64 decoder: the text cut at the points the input chooses decodes
// to the bytes of its one-piece decode, or fails as that fails; what decodes is what libcrypto's
// EVP_DecodeBlock makes of the same text without blanks, and encodes back to it.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/vdes/formats/base64_stream.h"

namespace {

std::optional<std::string> Decode(const std::string& text, const std::vector<std::size_t>& cuts) {
    Vdes::Base64Decoder decoder;
    std::string bytes;
    std::size_t at = 0;
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t n = cuts.empty() ? text.size() : cuts[i % cuts.size()];
        if (!decoder.Feed(std::string_view(text).substr(at, n), bytes)) return std::nullopt;
        at += n;
    }
    if (!decoder.Finish()) return std::nullopt;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(1, 4));
    for (std::size_t& cut : cuts) cut = input.ConsumeIntegralInRange<std::size_t>(1, 70);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::optional<std::string> whole = Decode(text, {});
    FUZZ_CHECK(Decode(text, cuts) == whole);
    FUZZ_CHECK(Decode(text, {1}) == whole);
    if (!whole) return 0;

    std::string bare;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') bare.push_back(c);
    std::vector<unsigned char> theirs(bare.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(theirs.data(), reinterpret_cast<const unsigned char*>(bare.data()), static_cast<int>(bare.size()));
    FUZZ_CHECK(n >= 0);
    // EVP_DecodeBlock keeps the zero bytes the padding stands for.
    const std::size_t pads = bare.size() - bare.find_last_not_of('=') - 1;
    FUZZ_CHECK(static_cast<std::size_t>(n) - pads == whole->size());
    FUZZ_CHECK(std::string(theirs.begin(), theirs.begin() + static_cast<std::ptrdiff_t>(whole->size())) == *whole);

    Vdes::Base64Encoder encoder(0);
    std::string again;
    encoder.Feed(*whole, again);
    encoder.Finish(again);
    FUZZ_CHECK(Decode(again, {}) == whole);
    std::vector<unsigned char> encoded(whole->size() / 3 * 4 + 5);
    const int m = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(whole->data()), static_cast<int>(whole->size()));
    FUZZ_CHECK(again == std::string(encoded.begin(), encoded.begin() + m));
    return 0;
}
