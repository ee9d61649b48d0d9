// libFuzzer target for DecryptFile from a temporary file of fuzzed ciphertext onto an existing
// file: result code and output file must be what OpenSSL's decryption and the file padding rule
// give; a refusal found before the output is created leaves the old output as it was.
#include <cstdint>

#include "fuzz/fuzz_support.h"

using namespace Fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const TSetup setup = ConsumeSetup(input);
    const Bytes ciphertext = input.ConsumeRemainingBytes<std::uint8_t>();
    static const std::string in_name = TempPath("cipher"), out_name = TempPath("plain");
    const Bytes old_output{'o', 'l', 'd'};
    WriteFile(in_name, ciphertext);
    WriteFile(out_name, old_output);
    Des::TDES des;
    Apply(setup, des);
    const int result = des.DecryptFile(in_name, out_name);

    Bytes expected_out = old_output;
    int expected = setup.ExpectedCheck();
    const std::size_t s = ciphertext.size();
    if (expected == Des::OK && (s == 0 || s % 8 != 0)) expected = Des::BAD_CIPHERTEXT;
    if (expected == Des::OK) {
        Des::TBlock chain = setup.FoldedIV();
        const Bytes plain = OpenSslCrypt(setup.mode, setup.FoldedKey(), chain, ciphertext, false);
        const std::size_t final_chunk = s - 4096 * ((s - 1) / 4096);
        const std::size_t padding = plain.back();
        const std::size_t kept = padding > final_chunk ? s - final_chunk : s - padding;
        if (padding > final_chunk) expected = Des::BAD_CIPHERTEXT;
        expected_out.assign(plain.begin(), plain.begin() + static_cast<long>(kept));
    }
    FUZZ_CHECK(result == expected);
    FUZZ_CHECK(ReadFile(out_name) == expected_out);
    return 0;
}
