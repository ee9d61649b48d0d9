// SPDX-License-Identifier: MIT
// EncryptString / DecryptString: whole strings as one padded message, ciphered straight from the
// input into the output string, which keeps its capacity (or, where it has too little, into a
// new allocation written once). The six-bit text goes through one private copy of the raw
// ciphertext.
#include <algorithm>

#include "des/component/padding.h"
#include "des/core/wipe.h"
#include "des/des.h"

namespace Des {

namespace {

std::uint8_t* Bytes(std::string& s) noexcept { return reinterpret_cast<std::uint8_t*>(s.data()); }
const std::uint8_t* Bytes(const std::string& s) noexcept { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Strings drop the count a last byte of 1 to 8 gives, and exactly one byte for any other value.
std::size_t StringPaddingCount(std::uint8_t last) noexcept { return last >= 1 && last <= 8 ? last : 1; }

// An output string that must grow is written once, by the cipher: a new allocation is only
// reserved, and the blocks are ciphered through this much stack and appended.
constexpr std::size_t kChunkBlocks = 2048;

// Runs `blocks` blocks from `in` through `run` (a bulk call of the mode layer) and appends them
// to `out`, which already has the capacity for them. The chunk may hold a plaintext: the part
// used is wiped before the stack is left.
template <class Run>
void AppendCiphered(Run run, const std::uint8_t* in, std::size_t blocks, std::string& out) {
    alignas(64) std::uint8_t chunk[8 * kChunkBlocks];
    for (std::size_t done = 0; done < blocks;) {
        const std::size_t k = std::min(kChunkBlocks, blocks - done);
        run(in + 8 * done, chunk, k);
        out.append(reinterpret_cast<const char*>(chunk), 8 * k);
        done += k;
    }
    detail::SecureWipe(chunk, 8 * std::min(kChunkBlocks, blocks));
}

// A new string with room for n bytes, or false where `out` has that room already. Allocation
// comes before any ciphering, so that a failed one leaves the output and the chain alone.
bool NeedsNewString(const std::string& out, std::size_t n, std::string& grown) {
    if (out.capacity() >= n) return false;
    grown.reserve(n);
    return true;
}

}  // namespace

void TDES::EncryptRaw(const std::string& in, std::string& out) {
    const std::size_t n = in.size(), whole = n / 8, m = detail::PaddedLength(n);
    if (&in == &out) {
        out.resize(m);
        detail::AppendPadding(Bytes(out), n);
        EncryptBlocksMode(Bytes(out), Bytes(out), whole + 1);
        return;
    }
    TBlock last{};
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(8 * whole), in.end(), last.begin());
    detail::AppendPadding(last.data(), n % 8);
    if (std::string grown; NeedsNewString(out, m, grown)) {
        const auto encrypt = [this](const std::uint8_t* from, std::uint8_t* to, std::size_t k) { EncryptBlocksMode(from, to, k); };
        AppendCiphered(encrypt, Bytes(in), whole, grown);
        AppendCiphered(encrypt, last.data(), 1, grown);
        out.swap(grown);
    } else {
        out.resize(m);
        EncryptBlocksMode(Bytes(in), Bytes(out), whole);
        EncryptBlocksMode(last.data(), Bytes(out) + 8 * whole, 1);
    }
    detail::SecureWipe(last);  // the plaintext's last bytes
}

void TDES::DecryptRaw(const std::string& in, std::string& out) {
    const std::size_t c = in.size();
    if (std::string grown; &in != &out && NeedsNewString(out, c, grown)) {
        const auto decrypt = [this](const std::uint8_t* from, std::uint8_t* to, std::size_t k) { DecryptBlocksMode(from, to, k); };
        AppendCiphered(decrypt, Bytes(in), c / 8, grown);
        out.swap(grown);
    } else {
        out.resize(c);  // within the capacity, or `in` itself
        DecryptBlocksMode(Bytes(in), Bytes(out), c / 8);
    }
    out.resize(c - StringPaddingCount(static_cast<std::uint8_t>(out.back())));
}

int TDES::EncryptString(const std::string& in, std::string& out) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    if (FStringMode == smNormal) {
        EncryptRaw(in, out);
    } else {
        std::string cipher;
        EncryptRaw(in, cipher);
        out = EncodeString(cipher);
    }
    return OK;
}

int TDES::DecryptString(const std::string& in, std::string& out) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    if (FStringMode == smNormal) {
        if (!detail::IsWholeBlocks(in.size())) return BAD_CIPHERTEXT;
        DecryptRaw(in, out);
    } else {
        std::string cipher = DecodeString(in);
        if (!detail::IsWholeBlocks(cipher.size())) return BAD_CIPHERTEXT;
        DecryptRaw(cipher, cipher);
        out = std::move(cipher);
    }
    return OK;
}

}  // namespace Des
