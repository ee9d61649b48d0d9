// SPDX-License-Identifier: MIT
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
    WriteFileBytes(in_name, ciphertext);
    WriteFileBytes(out_name, old_output);
    Des::TDES des;
    Apply(setup, des);
    const int result = des.DecryptFile(in_name, out_name);

    const ChunkedDecryption expected = ExpectChunkedDecryption(setup, ciphertext);
    FUZZ_CHECK(result == expected.result);
    FUZZ_CHECK(ReadFileBytes(out_name) == (expected.decrypted ? expected.written : old_output));
    return 0;
}
