#include "fuzz/fuzz_support.h"

#include <openssl/des.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "des/engine_select.h"

namespace Fuzz {

namespace {

Des::TBlock Fold(const Bytes& bytes, int count) {
    Des::TBlock folded{};
    const std::size_t n = count <= 0 ? 0 : std::min(bytes.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i) folded[i % 8] ^= bytes[i];
    return folded;
}

// The folder behind TempPath, made on first use and removed at exit.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "des-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path root_;
};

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
    DES_cblock k, v;
    std::copy(key.begin(), key.end(), k);
    std::copy(iv.begin(), iv.end(), v);
    DES_key_schedule ks;
    DES_set_key_unchecked(&k, &ks);
    Bytes out(data.size());
    const long n = static_cast<long>(data.size());
    const int enc = encrypt ? DES_ENCRYPT : DES_DECRYPT;
    int num = 0;
    switch (mode) {
    case Des::ECB:
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8)
            DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(data.data() + i)), reinterpret_cast<DES_cblock*>(out.data() + i), &ks, enc);
        break;
    case Des::CBC: DES_ncbc_encrypt(data.data(), out.data(), n, &ks, &v, enc); break;
    case Des::CFB: DES_cfb64_encrypt(data.data(), out.data(), n, &ks, &v, &num, enc); break;
    case Des::OFB: DES_ofb64_encrypt(data.data(), out.data(), n, &ks, &v, &num); break;
    }
    std::copy(v, v + 8, iv.begin());
    return out;
}

Bytes Pkcs7Pad(const Bytes& data) {
    Bytes padded = data;
    const std::size_t p = 8 - data.size() % 8;
    padded.insert(padded.end(), p, static_cast<std::uint8_t>(p));
    return padded;
}

std::string TempPath(const std::string& name) {
    static TempFolder folder;
    return (folder.root_ / name).string();
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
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
