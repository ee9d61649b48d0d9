// SPDX-License-Identifier: MIT
// libFuzzer target for the six-bit text: DecodeString accepts any text and gives floor(3m / 4)
// bytes; EncodeString gives ceil(4n / 3) characters of the alphabet that decode back to its input.
#include <algorithm>
#include <cstdint>
#include <string>

#include "des/des.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Des::TDES des;
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = des.DecodeString(input);
    FUZZ_CHECK(decoded.size() == 3 * input.size() / 4);
    // Text of the alphabet decodes the same after a round trip through the bytes; any other
    // character counts as '+'.
    std::string canonical = input;
    for (char& c : canonical)
        if (std::find(Des::SixBitAlphabet.begin(), Des::SixBitAlphabet.end(), c) == Des::SixBitAlphabet.end()) c = '+';
    FUZZ_CHECK(des.DecodeString(canonical) == decoded);
    FUZZ_CHECK(des.DecodeString(des.EncodeString(decoded)) == decoded);

    const std::string encoded = des.EncodeString(input);
    FUZZ_CHECK(encoded.size() == (4 * input.size() + 2) / 3);
    for (const char c : encoded)
        FUZZ_CHECK(std::find(Des::SixBitAlphabet.begin(), Des::SixBitAlphabet.end(), c) != Des::SixBitAlphabet.end());
    FUZZ_CHECK(des.DecodeString(encoded) == input);
    return 0;
}
