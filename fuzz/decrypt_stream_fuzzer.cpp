// SPDX-License-Identifier: MIT
// libFuzzer target for DecryptStream from a memory stream of fuzzed ciphertext into a stream that
// already holds a few bytes: result code and output must be what OpenSSL's decryption and the
// file padding rule give, chunk by chunk.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "vcl/stream.h"

using namespace Fuzz;

namespace {

Bytes Contents(const Vcl::TMemoryStream& s) { return {s.Memory().begin(), s.Memory().end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const TSetup setup = ConsumeSetup(input);
    const Bytes before = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 16));
    const Bytes ciphertext = input.ConsumeRemainingBytes<std::uint8_t>();
    Des::TDES des;
    Apply(setup, des);

    Vcl::TMemoryStream in, out;
    in.WriteBuffer(ciphertext);
    in.SetPosition(0);
    out.WriteBuffer(before);
    const int result = des.DecryptStream(in, out);

    const ChunkedDecryption expected = ExpectChunkedDecryption(setup, ciphertext);
    Bytes expected_out = before;
    expected_out.insert(expected_out.end(), expected.written.begin(), expected.written.end());
    FUZZ_CHECK(result == expected.result);
    FUZZ_CHECK(Contents(out) == expected_out);
    return 0;
}
