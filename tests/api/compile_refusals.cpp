// SPDX-License-Identifier: MIT
// What must not compile against the cipher API (under -Werror): holders of key bytes that are not
// a ByteView, and results that must not be dropped. Each case (REFUSED_CASE = 1, 2, ...) is one
// call that the compiler must refuse, with an error that names the line marked "refused: case N";
// with no case the file compiles, which shows that the refusals are those lines' and nothing
// else's.
#include <array>
#include <cstdint>
#include <span>

#include "des/cipher.h"

namespace {

[[maybe_unused]] std::array<std::uint8_t, 3> Check(Des::ByteView key) { return Des::KeyCheckValue(Des::Algorithm::Des, key); }

[[maybe_unused]] void Calls() {
    // What does compile: a literal, a constexpr text, and a char array as a span.
    (void)Check("\x01\x23\x45\x67\x89\xAB\xCD\xEF");
    static constexpr char kText[] = "01234567";
    (void)Check(kText);
    char chars[8] = {};
    (void)Check(std::span(chars));
#if REFUSED_CASE == 1
    // A binary key in a const char array, no NUL at its end: once read up to a NUL past it.
    const char key[8] = {0x01, 0x23, 0x45, 0x67, static_cast<char>(0x89), static_cast<char>(0xAB),
                         static_cast<char>(0xCD), static_cast<char>(0xEF)};
    (void)Check(key);  // refused: case 1
#elif REFUSED_CASE == 2
    (void)Check(chars);  // refused: case 2
#elif REFUSED_CASE == 3
    static constexpr char kBinary[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    (void)Check(kBinary);  // refused: case 3
#elif REFUSED_CASE == 4
    const char* text = kText;
    (void)Check(text);  // refused: case 4
#elif REFUSED_CASE == 5
    (void)Check(nullptr);  // refused: case 5
#endif
}

[[maybe_unused]] void Results(Des::Cipher& c, Des::Mac& m, std::span<std::uint8_t, 8> block) {
    std::uint8_t out[16];
    (void)c.Update("abc", out);
    (void)Des::PadFinalBlock(Des::Padding::Pkcs7, block, 3);
    (void)m.Verify("abcd");
#if REFUSED_CASE == 6
    // Decryption keeps a block back: the count written is not the count given.
    c.Update("abc", out);  // refused: case 6
#elif REFUSED_CASE == 7
    Des::PadFinalBlock(Des::Padding::Pkcs7, block, 3);  // refused: case 7
#elif REFUSED_CASE == 8
    c.Finish("abc", out);  // refused: case 8
#elif REFUSED_CASE == 9
    m.Verify("abcd");  // refused: case 9
#endif
}

}  // namespace
