// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "des/engine/engine_select.h"

namespace Fuzz {

namespace {

Des::TBlock Fold(const Bytes& bytes, int count) {
    Des::TBlock folded{};
    const std::size_t n = count <= 0 ? 0 : std::min(bytes.size(), static_cast<std::size_t>(count));
    // Column by column rather than folded[i % 8]: g++ 12 (aarch64, -O3) misreads the vectorized
    // remainder as a write past the block.
    for (std::size_t column = 0; column < folded.size(); ++column)
        for (std::size_t i = column; i < n; i += folded.size()) folded[column] ^= bytes[i];
    return folded;
}

}  // namespace

void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

void Finding(const char* subject, const char* what) {
    std::fprintf(stderr, "finding: %s: %s\n", subject, what);
    std::abort();
}

Des::TBlock TSetup::FoldedKey() const { return Fold(key_bytes, key_count); }
Des::TBlock TSetup::FoldedIV() const { return Fold(iv_bytes, 8); }

int TSetup::ExpectedCheck() const {
    if (!HasKey()) return Des::KEY_NOT_SET;
    if (mode != Des::ECB && !load_iv) return Des::IV_NOT_SET;
    return Des::OK;
}

TSetup ConsumeSetup(FuzzedDataProvider& input) {
    TSetup s;
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    s.mode = static_cast<Des::TCipherMode>(flags & 3);
    s.string_mode = (flags & 4) ? Des::smEncode : Des::smNormal;
    // Mostly a loaded IV and an 8-byte key, so that most inputs reach the ciphering.
    s.load_iv = (flags & 0x18) != 0x18;
    s.key_count = (flags & 0x60) == 0x60 ? input.ConsumeIntegralInRange<int>(-2, 20) : 8;
    using Des::detail::EnginePath;
    const auto path = static_cast<EnginePath>(flags >> 7 ? input.ConsumeIntegralInRange<int>(0, 3) : 0);
    if (!Des::detail::ForceEnginePath(path)) Des::detail::ForceEnginePath(EnginePath::Scalar);
    s.key_bytes = input.ConsumeBytes<std::uint8_t>(8);
    s.iv_bytes = input.ConsumeBytes<std::uint8_t>(8);
    return s;
}

void Apply(const TSetup& setup, Des::TDES& des) {
    des.SetCipherMode(setup.mode);
    des.SetStringMode(setup.string_mode);
    if (setup.HasKey()) FUZZ_CHECK(des.InitialiseByte(setup.key_bytes, setup.key_count) == Des::OK);
    if (setup.load_iv) des.LoadIVByte(setup.iv_bytes, 8);
}

Bytes OpenSslCrypt(Des::TCipherMode mode, const Des::TBlock& key, Des::TBlock& iv, const Bytes& data, bool encrypt) {
    FrontEndTest::OpenSsl oracle(mode, key, iv);
    Bytes out = encrypt ? oracle.Encrypt(data) : oracle.Decrypt(data);
    iv = oracle.Register();
    return out;
}

std::string TempPath(const std::string& name) {
    static const FrontEndTest::TempDir folder;
    return folder.Path(name);
}

ChunkedDecryption ExpectChunkedDecryption(const TSetup& setup, const Bytes& ciphertext) {
    ChunkedDecryption expected;
    expected.result = setup.ExpectedCheck();
    const std::size_t s = ciphertext.size();
    if (expected.result == Des::OK && (s == 0 || s % 8 != 0)) expected.result = Des::BAD_CIPHERTEXT;
    if (expected.result != Des::OK) return expected;
    expected.decrypted = true;
    Des::TBlock chain = setup.FoldedIV();
    const Bytes plain = OpenSslCrypt(setup.mode, setup.FoldedKey(), chain, ciphertext, false);
    const std::size_t final_chunk = s % 4096 != 0 ? s % 4096 : 4096;
    const std::size_t padding = plain.back();
    if (padding > final_chunk) expected.result = Des::BAD_CIPHERTEXT;
    const std::size_t kept = padding > final_chunk ? s - final_chunk : s - padding;
    expected.written.assign(plain.begin(), plain.begin() + static_cast<long>(kept));
    return expected;
}

}  // namespace Fuzz
