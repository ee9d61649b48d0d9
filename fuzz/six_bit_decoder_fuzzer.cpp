// SPDX-License-Identifier: MIT
// libFuzzer target for vdes's six-bit text decoder: the text cut at the points the input chooses
// decodes to the bytes of its one-piece decode, or fails as that fails; it fails exactly at a
// character outside the alphabet (line breaks aside), and what decodes is the component's
// DecodeString of the text without its line breaks.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "des/des.h"
#include "fuzz/fuzz_support.h"
#include "tools/vdes/formats/six_bit_stream.h"

namespace {

std::optional<std::string> Decode(const std::string& text, const std::vector<std::size_t>& cuts) {
    Vdes::SixBitDecoder decoder;
    std::string bytes;
    std::size_t at = 0;
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t n = cuts.empty() ? text.size() : cuts[i % cuts.size()];
        if (!decoder.Feed(std::string_view(text).substr(at, n), bytes)) return std::nullopt;
        at += n;
    }
    decoder.Finish(bytes);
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

    std::string bare;
    bool alphabet = true;
    for (const char c : text) {
        if (c == '\r' || c == '\n') continue;
        alphabet = alphabet && std::find(Des::SixBitAlphabet.begin(), Des::SixBitAlphabet.end(), c) != Des::SixBitAlphabet.end();
        bare.push_back(c);
    }
    FUZZ_CHECK(whole.has_value() == alphabet);
    if (whole) FUZZ_CHECK(*whole == Des::TDES(nullptr).DecodeString(bare));
    return 0;
}
