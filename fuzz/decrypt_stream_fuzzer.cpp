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

    Bytes expected_out = before;
    int expected = setup.ExpectedCheck();
    const std::size_t s = ciphertext.size();
    if (expected == Des::OK && (s == 0 || s % 8 != 0)) expected = Des::BAD_CIPHERTEXT;
    if (expected == Des::OK) {
        Des::TBlock chain = setup.FoldedIV();
        const Bytes plain = OpenSslCrypt(setup.mode, setup.FoldedKey(), chain, ciphertext, false);
        const std::size_t final_chunk = s % 4096 != 0 ? s % 4096 : 4096;
        const std::size_t padding = plain.back();
        // A padding count past the final chunk: the whole chunks before it stay written.
        const std::size_t kept = padding > final_chunk ? s - final_chunk : s - padding;
        if (padding > final_chunk) expected = Des::BAD_CIPHERTEXT;
        expected_out.insert(expected_out.end(), plain.begin(), plain.begin() + static_cast<long>(kept));
    }
    FUZZ_CHECK(result == expected);
    FUZZ_CHECK(Contents(out) == expected_out);
    return 0;
}
