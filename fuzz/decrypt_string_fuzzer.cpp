// SPDX-License-Identifier: MIT
// libFuzzer target for DecryptString in both string modes, with key, IV, mode and engine path
// taken from the input: the result code, the plaintext and the chain must be what OpenSSL's
// decryption and the string padding rule give; a failure changes neither output nor chain.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support.h"

using namespace Fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const TSetup setup = ConsumeSetup(input);
    const std::string ciphertext = input.ConsumeRemainingBytesAsString();
    Des::TDES des;
    Apply(setup, des);
    Des::TDESInspector inspect(des);
    const Des::TBlock chain_before = inspect.IV();

    const std::string raw = setup.string_mode == Des::smEncode ? des.DecodeString(ciphertext) : ciphertext;
    int expected = setup.ExpectedCheck();
    if (expected == Des::OK && (raw.empty() || raw.size() % 8 != 0)) expected = Des::BAD_CIPHERTEXT;

    std::string out = "untouched";
    const int result = des.DecryptString(ciphertext, out);
    FUZZ_CHECK(result == expected);
    if (result != Des::OK) {
        FUZZ_CHECK(out == "untouched");
        FUZZ_CHECK(inspect.IV() == chain_before);
        return 0;
    }
    Des::TBlock chain = setup.FoldedIV();
    Bytes plain = OpenSslCrypt(setup.mode, setup.FoldedKey(), chain, AsBytes(raw), false);
    const std::uint8_t last = plain.back();
    plain.resize(plain.size() - (last >= 1 && last <= 8 ? last : 1));
    FUZZ_CHECK(AsBytes(out) == plain);
    if (setup.mode != Des::ECB) FUZZ_CHECK(inspect.IV() == chain);
    return 0;
}
