// Des cipher API: the names of DES and Triple DES (TDEA), of the modes ECB, CBC, CFB-64, CFB-8 and
// OFB as OpenSSL spells them, and the block paddings, checked in constant time. For new code; the
// component TDES (des/des.h) keeps its own rules and results.
//
//   #include "des/cipher.h"
//
//   std::array<std::uint8_t, 8> last = {'a', 'b', 'c'};        // a message's final 3 bytes
//   Des::PadFinalBlock(Des::Padding::Pkcs7, last, 3);            // 8: "abc" 05 05 05 05 05
//   Des::DataInFinalBlock(Des::PaddingNamed("pkcs7"), last);     // 3
//
// Errors. Every failure throws Des::Error, derived from std::runtime_error (so from
// std::exception), with an ErrorCode saying which rule was broken and a message naming the
// culprit; nothing here reports a failure any other way, and nothing returns a result that must be
// tested for success. Exceptions, because most failures are misuse that the caller cannot go on
// from (a key of the wrong length, a name that names nothing, a call after Finish, a moved-from
// object), because constructors and operators cannot return codes, and because a decryption that
// fails its padding check must not be readable as a result by a caller who forgets to look. The
// one answer that is not an error is a MAC that does not match: Verify returns false.
// Every function that throws leaves its outputs and the object as they were, except where said.
//
// Keys and IVs. Des takes 8 key bytes, DesEde 16 (K1 K2; K3 = K1, keying option 2), DesEde3 24
// (K1 K2 K3, keying option 1): encrypt with K1, decrypt with K2, encrypt with K3. Any other
// length is an error (ErrorCode::KeyLength): no key is folded, cut or extended. The low bit of
// each key byte (its parity bit) is ignored, as OpenSSL ignores it; no key is refused, weak keys
// and K1 = K2 included. ECB takes no IV (an IV given for ECB is ErrorCode::IvLength); every other
// mode needs one of 8 bytes (ErrorCode::MissingIv when none is given, IvLength for another size).
//
// Modes. CBC and ECB work on whole 8-byte blocks. CFB-64 ("cfb", FIPS 81 64-bit CFB), CFB-8 and
// OFB are stream modes: with Padding::None a message may have any length, and Update passes every
// byte straight through, as OpenSSL's des-cfb, des-cfb8 and des-ofb do. With any other padding
// every mode pads the message to whole blocks and works block by block.
//
// Paddings. Encryption appends, to a message of n bytes, p = 8 - n % 8 bytes (1 to 8):
//   Pkcs7     p bytes of value p                         (PKCS#7 / PKCS#5; OpenSSL's default)
//   X923      p - 1 zero bytes, then p                   (ANSI X9.23)
//   Iso7816   0x80, then p - 1 zero bytes                (ISO/IEC 7816-4, ISO/IEC 9797-1 method 2)
//   Iso10126  p - 1 random bytes, then p                 (ISO 10126; from the kernel's getrandom)
//   Zero      zero bytes up to a whole block, nothing when n is already whole blocks (ISO/IEC
//             9797-1 method 1); decryption drops the trailing zero bytes of the last block, so a
//             message that ends in zero bytes loses them
//   None      nothing: ECB and CBC then need whole blocks (ErrorCode::NotWholeBlocks)
// Decryption checks the padding of the last block and throws ErrorCode::BadPadding when it is
// not one that encryption can have written: a wrong key, IV or mode, a damaged or cut ciphertext
// are found this way with Pkcs7 (about 255 times in 256), X923 and Iso7816, less often with
// Iso10126 (its count alone is checked), never with Zero or None. The check takes the same time
// and touches the same memory whatever the bytes are (no branch or index depends on them), and
// a failed one writes nothing of the last block.
//
// Threads: an object serves one thread at a time; separate objects share nothing but constant
// tables. The objects are movable, not copyable; a moved-from object throws
// ErrorCode::MovedFrom from every member but assignment and destruction. Keys and chaining state
// live in memory the object owns, wiped when it is destroyed or assigned over (a move hands that
// memory over, so no copy of the key is left behind). The size and layout of these classes are
// not part of the library's ABI: do not rely on them.
//
// Constant time: key loading and the paddings' checks are; the cipher itself is constant time on
// the bitsliced engine paths (ECB both ways, CBC and CFB decryption, on long runs) and not on the
// table-driven scalar engine, which runs the serial modes, single blocks and short runs (see
// README.md and des/engine_path.h).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "des/export.h"

namespace Des {

// --- Byte views ---------------------------------------------------------------------------------
// Every function takes its bytes as a ByteView and writes into a MutableByteView: each is made
// implicitly from a std::span of std::byte, unsigned char (std::uint8_t) or char, or from any
// contiguous container of such bytes (std::vector, std::array, std::string, std::string_view), and
// a ByteView from a string literal (its characters, not its closing NUL). Neither copies.
template <class T>
concept ByteLike = sizeof(T) == 1 && (std::same_as<std::remove_cv_t<T>, std::byte> ||
                                      std::same_as<std::remove_cv_t<T>, unsigned char> ||
                                      std::same_as<std::remove_cv_t<T>, char>);

class ByteView {
public:
    constexpr ByteView() noexcept = default;
    ByteView(const void* data, std::size_t size) noexcept : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    template <class R>
        requires std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
                 ByteLike<std::ranges::range_value_t<R>> && (!std::is_array_v<std::remove_cvref_t<R>>)
    ByteView(R&& r) noexcept  // NOLINT: implicit on purpose
        : ByteView(std::ranges::data(r), std::ranges::size(r)) {}
    template <class T, std::size_t N>
        requires ByteLike<T> && (!std::same_as<std::remove_cv_t<T>, char>)
    ByteView(T (&array)[N]) noexcept : ByteView(array, N) {}  // NOLINT
    ByteView(const char* text) noexcept : ByteView(text, std::strlen(text)) {}  // NOLINT

    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class MutableByteView {
public:
    constexpr MutableByteView() noexcept = default;
    MutableByteView(void* data, std::size_t size) noexcept : data_(static_cast<std::uint8_t*>(data)), size_(size) {}
    template <class R>
        requires std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
                 ByteLike<std::ranges::range_value_t<R>> &&
                 (!std::is_const_v<std::remove_reference_t<std::ranges::range_reference_t<R>>>)
    MutableByteView(R&& r) noexcept  // NOLINT: implicit on purpose
        : MutableByteView(std::ranges::data(r), std::ranges::size(r)) {}

    std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// --- Names --------------------------------------------------------------------------------------
enum class Algorithm : std::uint8_t {
    Des,      // "des":      single DES, 8-byte key
    DesEde,   // "des-ede":  two-key Triple DES, 16-byte key (K1 K2, K3 = K1)
    DesEde3,  // "des-ede3": three-key Triple DES, 24-byte key (K1 K2 K3)
};
enum class Mode : std::uint8_t {
    Ecb,    // "ecb"
    Cbc,    // "cbc"
    Cfb64,  // "cfb" (also "cfb64"): 64-bit CFB
    Cfb8,   // "cfb8": 8-bit CFB
    Ofb,    // "ofb": 64-bit OFB
};
enum class Direction : std::uint8_t { Encrypt, Decrypt };
enum class Padding : std::uint8_t { None, Pkcs7, Zero, X923, Iso7816, Iso10126 };

inline constexpr std::size_t kBlockSize = 8;
inline constexpr std::size_t kIvSize = 8;

// 8, 16 or 24.
[[nodiscard]] VARO_DES_API std::size_t KeyLength(Algorithm algorithm);
// 0 for ECB, 8 for the others.
[[nodiscard]] VARO_DES_API std::size_t IvLength(Mode mode);

// "des", "des-ede", "des-ede3"; "ecb", "cbc", "cfb", "cfb8", "ofb"; "none", "pkcs7", "zero",
// "x923", "iso7816", "iso10126".
[[nodiscard]] VARO_DES_API std::string_view Name(Algorithm algorithm);
[[nodiscard]] VARO_DES_API std::string_view Name(Mode mode);
[[nodiscard]] VARO_DES_API std::string_view Name(Padding padding);

// A padding by its name above (any case); ErrorCode::UnknownName for anything else.
[[nodiscard]] VARO_DES_API Padding PaddingNamed(std::string_view name);

// A cipher and mode as OpenSSL names them (any case):
//   des-ecb des-cbc des-cfb des-cfb8 des-ofb            des        = des-cbc
//   des-ede-ecb des-ede-cbc des-ede-cfb des-ede-ofb     des-ede    = des-ede-ecb
//   des-ede3-ecb des-ede3-cbc des-ede3-cfb des-ede3-cfb8 des-ede3-ofb
//                                                       des-ede3   = des-ede3-ecb, des3 = des-ede3-cbc
// and likewise des-ede-cfb8 and "cfb64" for "cfb". ErrorCode::UnknownName for anything else.
struct CipherSpec {
    Algorithm algorithm;
    Mode mode;
    friend bool operator==(const CipherSpec&, const CipherSpec&) = default;
};
[[nodiscard]] VARO_DES_API CipherSpec CipherNamed(std::string_view name);
// The name above that OpenSSL gives the pair ("des-ede3-cbc", "des-ede-ecb", "des-cfb8").
[[nodiscard]] VARO_DES_API std::string Name(CipherSpec spec);

// --- Errors -------------------------------------------------------------------------------------
enum class ErrorCode : std::uint8_t {
    UnknownName,     // no cipher, mode or padding of that name
    KeyLength,       // a key not of the cipher's length
    IvLength,        // an IV not of 8 bytes, or an IV given for ECB
    MissingIv,       // a mode other than ECB given no IV
    NotWholeBlocks,  // ECB or CBC without padding, or a padded ciphertext, not whole blocks
    OutputTooSmall,  // an output span shorter than UpdateSize / FinishSize asks for
    BadPadding,      // decryption: the last block's padding does not check (wrong key, IV, mode,
                     // or a damaged or cut ciphertext)
    Finished,        // Update or Finish after Finish, before Restart
    MovedFrom,       // any use of a moved-from object
    Unsupported,     // a padding a MAC does not take, a MAC width outside 1..64 bits
    NoRandom,        // Iso10126: the kernel gave no random bytes
};

class VARO_DES_API Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    [[nodiscard]] ErrorCode code() const noexcept { return code_; }

private:
    ErrorCode code_;
};

// --- Paddings as a facility ---------------------------------------------------------------------
// For code that runs its own block loop. `length` is the whole message's length.

// The padded length of a message of `length` bytes: the next multiple of 8 above `length` for
// Pkcs7, X923, Iso7816 and Iso10126 (a whole block more when it is already one), `length` rounded
// up to a multiple of 8 for Zero, `length` itself for None.
[[nodiscard]] VARO_DES_API std::size_t PaddedLength(Padding padding, std::size_t length) noexcept;

// Writes the padding of the final block: `block` holds 8 bytes whose first `used` (0 to 7) are
// the message's last bytes (used = length % 8); writes the padding behind them and returns how
// many bytes of the block are then to be enciphered: 8, or `used` when the padding adds nothing
// (None; Zero with used == 0). ErrorCode::NoRandom if Iso10126 finds no random bytes.
VARO_DES_API std::size_t PadFinalBlock(Padding padding, std::span<std::uint8_t, kBlockSize> block, std::size_t used);

// Checks the padding of a deciphered final block and returns how many of its bytes are data
// (0 to 8; 8 for None). ErrorCode::BadPadding when it does not check. The check takes the same
// time and reads the same memory whatever the bytes are; only the throw at its end tells.
[[nodiscard]] VARO_DES_API std::size_t DataInFinalBlock(Padding padding, std::span<const std::uint8_t, kBlockSize> block);

// Whether decryption under the padding can find a wrong key (its padding has a structure to
// check): Pkcs7, X923, Iso7816 and Iso10126; not Zero or None.
[[nodiscard]] VARO_DES_API bool PaddingIsChecked(Padding padding) noexcept;

}  // namespace Des
