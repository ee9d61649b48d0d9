// EncryptString / DecryptString: whole strings in private copies, padded as one message.
#include <algorithm>

#include "des/des.h"
#include "des/padding.h"

namespace Des {

namespace {

std::uint8_t* Bytes(std::string& s) noexcept { return reinterpret_cast<std::uint8_t*>(s.data()); }

// Strings drop the count a last byte of 1 to 8 gives, and exactly one byte for any other value.
std::size_t StringPaddingCount(std::uint8_t last) noexcept { return last >= 1 && last <= 8 ? last : 1; }

}  // namespace

int TDES::EncryptString(const std::string& in, std::string& out) {
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    const std::size_t n = in.size();
    std::string text(detail::PaddedLength(n), '\0');  // sized once: the copy is never moved
    std::copy(in.begin(), in.end(), text.begin());
    detail::AppendPadding(Bytes(text), n);
    EncryptBlocksMode(Bytes(text), Bytes(text), text.size() / 8);  // enciphered in place
    out = FStringMode == smEncode ? EncodeString(text) : std::move(text);
    return OK;
}

int TDES::DecryptString(const std::string& in, std::string& out) {
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    std::string text = FStringMode == smEncode ? DecodeString(in) : in;
    if (!detail::IsWholeBlocks(text.size())) return BAD_CIPHERTEXT;
    DecryptBlocksMode(Bytes(text), Bytes(text), text.size() / 8);
    text.erase(text.size() - StringPaddingCount(static_cast<std::uint8_t>(text.back())));
    out = std::move(text);
    return OK;
}

}  // namespace Des
