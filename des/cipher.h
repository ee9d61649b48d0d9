// SPDX-License-Identifier: MIT
// Des cipher API: DES, Triple DES (TDEA) and DESX in ECB, CBC, CFB-64, CFB-8, OFB and OFB-8 over spans, the
// block paddings, CBC-MAC and the retail MAC, and key check values. For new code; the component
// TDES (des/des.h) keeps its own rules and results.
//
//   #include "des/cipher.h"
//
//   // Triple DES (three keys), CBC, PKCS#7: the bytes `openssl enc -des-ede3-cbc` writes.
//   const std::uint8_t key[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,   // K1
//                                 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,   // K2
//                                 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};  // K3
//   const std::uint8_t iv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};
//   Des::Cipher enc("des-ede3-cbc", Des::Direction::Encrypt, Des::Padding::Pkcs7, key, iv);
//   std::vector<std::uint8_t> ct = enc.Finish("Now is the time for all ");   // 32 bytes:
//       // 204011F986E35647 199E47AF391620C5 BB9A5BCFC86DB0BB 374648322553E9CA
//   Des::Cipher dec("des-ede3-cbc", Des::Direction::Decrypt, Des::Padding::Pkcs7, key, iv);
//   std::vector<std::uint8_t> pt = dec.Finish(ct);                 // the 24 bytes back
//
//   // The retail MAC (ISO/IEC 9797-1 MAC algorithm 3, ANSI X9.19) of ISO/IEC 9797-1's example.
//   const std::uint8_t kk[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,    // K
//                                0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};   // K'
//   Des::Mac mac = Des::Mac::Retail(Des::Padding::Zero, kk, {}, 32);  // no IV, 32 bits
//   mac.Update("Now is the time for all ");
//   const std::uint8_t tag[4] = {0xA1, 0xC7, 0x2E, 0x74};          // A1C72E74EA3FA9B6, 32 bits
//   bool good = mac.Verify(tag);                                   // true; any other length: false
//
// Errors. Every failure throws Des::Error, derived from std::runtime_error (so from
// std::exception), with an ErrorCode saying which rule was broken and a message naming the
// culprit; nothing here reports a failure any other way, and nothing returns a result that must be
// tested for success. Every result the caller must use is [[nodiscard]]: the counts Update and
// Finish write (decryption keeps a block back, so the count written is not the count given), the
// sizes, PadFinalBlock's count, Verify's answer. Exceptions, because most failures are misuse that the caller cannot go on
// from (a key of the wrong length, a name that names nothing, a call after Finish, a moved-from
// object), because constructors and operators cannot return codes, and because a decryption that
// fails its padding check must not be readable as a result by a caller who forgets to look. The
// one answer that is not an error is a MAC that does not match, a tag of the wrong length
// included: Verify returns false.
// Every function that throws leaves its outputs and the object as they were, except where said.
//
// Keys and IVs. Des takes 8 key bytes, DesEde 16 (K1 K2; K3 = K1, keying option 2), DesEde3 24
// (K1 K2 K3, keying option 1): encrypt with K1, decrypt with K2, encrypt with K3. Desx takes 24
// (K, pre-whitening, post-whitening, in OpenSSL's order for desx-cbc): a block is enciphered as
// DES_K(P ^ pre) ^ post (DES-XEX3, RSA's DESX). Any other
// length is an error (ErrorCode::KeyLength): no key is folded, cut or extended. The low bit of
// each key byte (its parity bit) is ignored, as OpenSSL ignores it; no key is refused, weak keys
// and K1 = K2 included. ECB takes no IV (an IV given for ECB is ErrorCode::IvLength); every other
// mode needs one of 8 bytes (ErrorCode::MissingIv when none is given, IvLength for another size).
//
// The IV in front. Cipher::WithIvPrefix makes a cipher whose messages carry their IV as their
// first 8 bytes, the layout most application code stores (IV || ciphertext, often in base64) and
// the mcrypt tool's --bare files hold: encryption draws a fresh IV for each message from the
// kernel's getrandom and writes it before the ciphertext; decryption takes the first 8 bytes of
// the message as its IV. Every mode but ECB (which has no IV: ErrorCode::IvLength).
//
// Modes. CBC and ECB work on whole 8-byte blocks. CFB-64 ("cfb", FIPS 81 64-bit CFB), CFB-8, OFB
// and OFB-8 ("ofb8": the register's encryption's first byte is the keystream byte and is shifted
// into the register, as PHP mcrypt's and the mcrypt tool's "ofb" and Bouncy Castle's
// OFBBlockCipher(e, 8) compute it; OpenSSL has none) are stream modes: with Padding::None a
// message may have any length, and Update passes every byte straight through, as OpenSSL's
// des-cfb, des-cfb8 and des-ofb do. With any other padding
// every mode pads the message to whole blocks and works block by block.
//
// Paddings. Encryption appends, to a message of n bytes, p = 8 - n % 8 bytes (1 to 8):
//   Pkcs7     p bytes of value p                         (PKCS#7 / PKCS#5; OpenSSL's default)
//   X923      p - 1 zero bytes, then p                   (ANSI X9.23; decryption checks the
//             count alone, since the standard lets the bytes before it be any: Bouncy
//             Castle's JCE X923Padding writes random ones)
//   Iso7816   0x80, then p - 1 zero bytes                (ISO/IEC 7816-4, ISO/IEC 9797-1 method 2)
//   Iso10126  p - 1 random bytes, then p                 (ISO 10126; from the kernel's getrandom)
//   Mcrypt    p - 1 random bytes, then 8 - p: the count of data bytes in the last block, 0 to 7
//             (the mcrypt tool's ECB and CBC files; random bytes as Iso10126's)
//   Space     p spaces (0x20)                            (Perl Crypt::CBC's "space"; for text:
//             decryption drops the trailing spaces of the last block, so a message that ends
//             in spaces loses them, and one block of spaces gives the empty message)
//   Zero      zero bytes up to a whole block, nothing when n is already a positive number of
//             whole blocks, and one zero block for an empty message (ISO/IEC 9797-1 method 1
//             pads to a positive number of blocks, as Bouncy Castle, mbed TLS, PHP mcrypt and
//             Crypt::CBC do); decryption drops the trailing zero bytes of the last block, so a
//             message that ends in zero bytes loses them, and one block of zeros gives the
//             empty message (an empty ciphertext too)
//   None      nothing: ECB and CBC then need whole blocks (ErrorCode::NotWholeBlocks)
// Decryption checks the padding of the last block and throws ErrorCode::BadPadding when it is
// not one that encryption can have written: a wrong key, IV or mode, a damaged or cut ciphertext
// are found this way with Pkcs7 (about 255 times in 256) and Iso7816, less often with X923,
// Iso10126 and Mcrypt (their count alone is checked), never with Zero, Space or None. The check
// takes the same time and touches the same memory whatever the bytes are (no branch or index
// depends on them), and a failed one writes nothing of the last block.
//
// Threads: an object serves one thread at a time; separate objects share nothing but constant
// tables. The objects are movable, not copyable; a moved-from object throws
// ErrorCode::MovedFrom from every member but assignment and destruction. Keys and chaining state
// live in memory the object owns, wiped when it is destroyed or assigned over (a move hands that
// memory over, so no copy of the key is left behind). The size and layout of these classes are
// not part of the library's ABI: do not rely on them.
//
// Wiping: besides the objects' own memory, once a call that loads a key or runs the cipher or a
// MAC returns (or throws), the stack the library used below the caller's frame is zeroed and the
// vector registers are cleared, so that no copy of a key, a subkey, a message or a keystream is
// left in dead stack or for the caller's next call to save; the bitsliced runs zero their deeper
// state themselves before they return. The vector forms of Update and Finish return SecureBytes,
// zeroed when freed; the span forms write only into the caller's buffers, whose care is the
// caller's, as is that of the caller's own copies (des/secure_wipe.h has the library's wipes for them).
//
// Constant time: key loading and the paddings' checks are; the cipher itself is constant time on
// the bitsliced engine paths (ECB both ways, CBC and CFB decryption, on long runs) and not on the
// table-driven scalar engine, which runs the serial modes, single blocks and short runs, and DESX
// in every mode (see README.md and des/engine_path.h).
#pragma once

#include "des/requires_cxx20.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string.h>  // explicit_bzero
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
// Every function takes its bytes as a ByteView and writes into a MutableByteView. Each is made
// implicitly from what holds bytes of std::byte, unsigned char (std::uint8_t) or char, and holds
// exactly the bytes the holder has; neither copies:
//   a contiguous container or span (std::vector, std::array, std::string, std::string_view,
//   std::span)                                        its size() bytes
//   an array of std::byte or unsigned char            all N of them
//   a string literal                                  its characters, without the closing NUL:
//                                                     "abc" is 3 bytes, "a\0b" 3 as well
// A char array and a literal have the same type (const char[N]), and neither reading serves both:
// taken whole, every literal would carry its NUL ("abc" a MAC of 4 bytes); taken to its NUL, a
// binary key in a char array would be read past its end or cut short. Only a literal can be told
// at compile time, by its value, so a ByteView takes a char array only as a constant that ends
// in a NUL (a literal, or a constexpr array with a literal's value) and any other char array
// does not compile: `char key[8]` is passed as std::span(key) (its 8 bytes), or as
// std::string_view(key) where it holds text ending in a NUL. A char pointer does not convert at
// all: no length is ever measured up to a NUL unless the caller writes std::string_view(p).
template <class T>
concept ByteLike = sizeof(T) == 1 && (std::same_as<std::remove_cv_t<T>, std::byte> ||
                                      std::same_as<std::remove_cv_t<T>, unsigned char> ||
                                      std::same_as<std::remove_cv_t<T>, char>);

namespace detail {
// Named in the compiler's message when a constant char array given as a ByteView does not end in
// a NUL: it is bytes, not text (pass std::span(array) for all of them).
void CharArrayIsNotAStringLiteralPassStdSpan();
}  // namespace detail

class ByteView {
public:
    constexpr ByteView() noexcept = default;
    ByteView(const void* data, std::size_t size) noexcept : data_(data), size_(size) {}
    template <class R>
        requires std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
                 ByteLike<std::ranges::range_value_t<R>> && (!std::is_array_v<std::remove_cvref_t<R>>)
    ByteView(R&& r) noexcept  // NOLINT: implicit on purpose
        : ByteView(std::ranges::data(r), std::ranges::size(r)) {}
    template <class T, std::size_t N>
        requires ByteLike<T> && (!std::same_as<std::remove_cv_t<T>, char>)
    ByteView(T (&array)[N]) noexcept : ByteView(array, N) {}  // NOLINT
    // A string literal (see above): evaluated at compile time, where a char array that is not a
    // constant ending in a NUL is refused.
    template <std::size_t N>
    consteval ByteView(const char (&literal)[N]) : data_(literal), size_(N - 1) {  // NOLINT
        if (literal[N - 1] != '\0') detail::CharArrayIsNotAStringLiteralPassStdSpan();
    }

    const std::uint8_t* data() const noexcept { return static_cast<const std::uint8_t*>(data_); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    const void* data_ = nullptr;  // as void, which a literal's address converts to at compile time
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

// --- Results in memory wiped when freed --------------------------------------------------------
// The vector forms of Cipher::Update and Finish return their bytes (plaintext, when decrypting)
// as SecureBytes: a std::vector whose memory is zeroed when it is given back, by growth,
// shrink_to_fit or destruction, as Botan's secure_vector is, so that no plaintext is left in
// freed heap. Its contents and use are a std::vector's; to keep the bytes in another container is
// to take that container's care of them.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: allocators convert
    [[nodiscard]] T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        explicit_bzero(p, n * sizeof(T));  // a store the compiler may not drop
        std::allocator<T>{}.deallocate(p, n);
    }
    friend bool operator==(const WipingAllocator&, const WipingAllocator&) noexcept { return true; }
};
using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;
// The same bytes as a plain vector's (either way round).
inline bool operator==(const SecureBytes& a, const std::vector<std::uint8_t>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// --- Names --------------------------------------------------------------------------------------
enum class Algorithm : std::uint8_t {
    Des,      // "des":      single DES, 8-byte key
    DesEde,   // "des-ede":  two-key Triple DES, 16-byte key (K1 K2, K3 = K1)
    DesEde3,  // "des-ede3": three-key Triple DES, 24-byte key (K1 K2 K3)
    Desx,     // "desx":     DESX (DES-XEX3), 24-byte key (K, pre-whitening, post-whitening)
};
enum class Mode : std::uint8_t {
    Ecb,    // "ecb"
    Cbc,    // "cbc"
    Cfb64,  // "cfb" (also "cfb64"): 64-bit CFB
    Cfb8,   // "cfb8": 8-bit CFB
    Ofb,    // "ofb": 64-bit OFB
    Ofb8,   // "ofb8": 8-bit OFB (PHP mcrypt's "ofb", the mcrypt tool's, Bouncy Castle's OFBBlockCipher(e, 8))
};
enum class Direction : std::uint8_t { Encrypt, Decrypt };
enum class Padding : std::uint8_t { None, Pkcs7, Zero, X923, Iso7816, Iso10126, Space, Mcrypt };

inline constexpr std::size_t kBlockSize = 8;
inline constexpr std::size_t kIvSize = 8;
// One block: an IV, a block of data, a key folded onto a block (des/text_fold.h).
using Block = std::array<std::uint8_t, kBlockSize>;

// 8, 16 or 24 (Des, DesEde, DesEde3 and Desx).
[[nodiscard]] VARO_DES_API std::size_t KeyLength(Algorithm algorithm);
// 0 for ECB, 8 for the others.
[[nodiscard]] VARO_DES_API std::size_t IvLength(Mode mode);

// "des", "des-ede", "des-ede3", "desx"; "ecb", "cbc", "cfb", "cfb8", "ofb"; "none", "pkcs7", "zero",
// "x923", "iso7816", "iso10126", "space", "mcrypt".
[[nodiscard]] VARO_DES_API std::string_view Name(Algorithm algorithm);
[[nodiscard]] VARO_DES_API std::string_view Name(Mode mode);
[[nodiscard]] VARO_DES_API std::string_view Name(Padding padding);

// A padding by its name above (any case); ErrorCode::UnknownName for anything else.
[[nodiscard]] VARO_DES_API Padding PaddingNamed(std::string_view name);
// A mode by its name above, or "cfb64" (any case); ErrorCode::UnknownName for anything else.
[[nodiscard]] VARO_DES_API Mode ModeNamed(std::string_view name);

// A cipher and mode as OpenSSL names them (any case):
//   des-ecb des-cbc des-cfb des-cfb8 des-ofb            des        = des-cbc
//   des-ede-ecb des-ede-cbc des-ede-cfb des-ede-ofb     des-ede    = des-ede-ecb
//   des-ede3-ecb des-ede3-cbc des-ede3-cfb des-ede3-cfb8 des-ede3-ofb
//                                                       des-ede3   = des-ede3-ecb, des3 = des-ede3-cbc
//   desx-cbc (and desx-ecb desx-cfb desx-cfb8 desx-ofb)  desx       = desx-cbc
// and likewise des-ede-cfb8 and "cfb64" for "cfb". ErrorCode::UnknownName for anything else.
struct CipherSpec {
    Algorithm algorithm;
    Mode mode;
    friend bool operator==(const CipherSpec&, const CipherSpec&) = default;
};
[[nodiscard]] VARO_DES_API CipherSpec CipherNamed(std::string_view name);
// The name above that OpenSSL gives the pair ("des-ede3-cbc", "des-ede-ecb", "des-cfb8").
[[nodiscard]] VARO_DES_API std::string Name(CipherSpec spec);

// The library's version, "MAJOR.MINOR": that of the library the program runs with (TDES::GetVersion's).
[[nodiscard]] VARO_DES_API std::string_view LibraryVersion() noexcept;

// --- Errors -------------------------------------------------------------------------------------
enum class ErrorCode : std::uint8_t {
    UnknownName,     // no cipher, mode or padding of that name
    KeyLength,       // a key not of the cipher's length
    IvLength,        // an IV not of 8 bytes, or an IV given for ECB or where the IV is in front
    MissingIv,       // a mode other than ECB given no IV; a message with its IV in front shorter
                     // than the IV
    NotWholeBlocks,  // ECB or CBC without padding, or a padded ciphertext, not whole blocks
    OutputTooSmall,  // an output span shorter than UpdateSize / FinishSize asks for
    BadPadding,      // decryption: the last block's padding does not check (wrong key, IV, mode,
                     // or a damaged or cut ciphertext)
    Finished,        // Update or Finish after Finish, before Restart
    MovedFrom,       // any use of a moved-from object
    Unsupported,     // a padding a MAC does not take, a MAC width outside 1..64 bits
    NoRandom,        // Iso10126, Mcrypt, a fresh IV: the kernel gave no random bytes
    // des/passphrase.h:
    SaltLength,      // a salt that the derivation does not take
    IterationCount,  // an iteration count of 0 or above the largest taken
    NoHeader,        // bytes that do not begin with openssl's "Salted__" header
    TooLong,         // this header again: a size past SIZE_MAX (UpdateSize, FinishSize, PaddedLength)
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
// Pkcs7, X923, Iso7816, Iso10126, Space and Mcrypt (a whole block more when it is already one),
// `length` rounded up to a multiple of 8 for Zero (8 for an empty message), `length` itself for None.
// ErrorCode::TooLong when that is more than SIZE_MAX (from SIZE_MAX - 7 up, or SIZE_MAX - 6 for
// Zero): never a wrapped size.
[[nodiscard]] VARO_DES_API std::size_t PaddedLength(Padding padding, std::size_t length);

// Writes the padding of the final block: `block` holds 8 bytes whose first `used` (0 to 7) are
// the message's last bytes (used = length % 8); writes the padding behind them and returns how
// many bytes of the block are then to be enciphered: 8, or `used` when the padding adds nothing
// (None; Zero with used == 0: an empty message under Zero is the one case where the caller
// enciphers the zero block whole, as PaddedLength says). ErrorCode::NoRandom if Iso10126 or Mcrypt
// finds no random bytes.
[[nodiscard]] VARO_DES_API std::size_t PadFinalBlock(Padding padding, std::span<std::uint8_t, kBlockSize> block,
                                                   std::size_t used);

// Checks the padding of a deciphered final block and returns how many of its bytes are data
// (0 to 8; 8 for None). ErrorCode::BadPadding when it does not check. The check takes the same
// time and reads the same memory whatever the bytes are; only the throw at its end tells.
[[nodiscard]] VARO_DES_API std::size_t DataInFinalBlock(Padding padding, std::span<const std::uint8_t, kBlockSize> block);

// Whether decryption under the padding can find a wrong key (its padding has a structure to
// check): Pkcs7, X923, Iso7816, Iso10126 and Mcrypt; not Zero, Space or None.
[[nodiscard]] VARO_DES_API bool PaddingIsChecked(Padding padding) noexcept;

// --- The cipher ---------------------------------------------------------------------------------
// One cipher, mode, direction and padding under one key; one message at a time, either whole
// (Finish with all of it) or in pieces (Update as often as wanted, then Finish with the rest).
// Pieces may be split anywhere; the bytes are those of the whole. `out` may be `in` itself (the
// same first byte) or overlap it in any other way.
//
//   Des::Cipher c(Des::Algorithm::Des, Des::Mode::Cfb8, Des::Direction::Encrypt,
//                 Des::Padding::None, key, iv);
//   std::vector<std::uint8_t> out(c.UpdateSize(data.size()));
//   std::size_t n = c.Update(data, out);          // n == data.size(): CFB-8 is a stream
//   n += c.Finish({}, std::span(out).subspan(n)); // 0 more bytes
class VARO_DES_API Cipher {
public:
    // ErrorCode::KeyLength, IvLength or MissingIv as the rules above say. The first message
    // starts from `iv`.
    Cipher(Algorithm algorithm, Mode mode, Direction direction, Padding padding, ByteView key, ByteView iv = {});
    Cipher(CipherSpec spec, Direction direction, Padding padding, ByteView key, ByteView iv = {})
        : Cipher(spec.algorithm, spec.mode, direction, padding, key, iv) {}
    // By name, as CipherNamed reads it (and ErrorCode::UnknownName).
    Cipher(std::string_view name, Direction direction, Padding padding, ByteView key, ByteView iv = {})
        : Cipher(CipherNamed(name), direction, padding, key, iv) {}

    // A cipher whose messages carry their IV in front (IV || ciphertext), as the constructor's
    // otherwise, with no IV given:
    //   encryption  each message gets a fresh random IV (getrandom), which the first Update or
    //               Finish of the message writes before the ciphertext: UpdateSize and FinishSize
    //               count its 8 bytes until it is written (so a whole message is 8 bytes longer);
    //   decryption  the first 8 bytes of each message are its IV, then comes the ciphertext,
    //               under the size rules of the mode and padding; they may arrive in any pieces.
    //               A message shorter than 8 bytes is ErrorCode::MissingIv at Finish (found before
    //               anything is written, the object left open); only the IV: the empty ciphertext.
    // Restart takes no IV here (ErrorCode::IvLength when one is given): it draws a fresh one, or
    // expects the next message's. ErrorCode::IvLength for ECB, NoRandom when the kernel gives no
    // random bytes, and the constructor's errors.
    //
    //   Des::Cipher enc = Des::Cipher::WithIvPrefix("des-ede3-cbc", Des::Direction::Encrypt,
    //                                              Des::Padding::Pkcs7, key);
    //   std::vector<std::uint8_t> message = enc.Finish(plain);    // 8 + 32 bytes for 24
    //   Des::Cipher dec = Des::Cipher::WithIvPrefix("des-ede3-cbc", Des::Direction::Decrypt,
    //                                              Des::Padding::Pkcs7, key);
    //   Des::SecureBytes back = dec.Finish(message);               // the 24 bytes
    [[nodiscard]] static Cipher WithIvPrefix(Algorithm algorithm, Mode mode, Direction direction, Padding padding,
                                             ByteView key);
    [[nodiscard]] static Cipher WithIvPrefix(CipherSpec spec, Direction direction, Padding padding, ByteView key) {
        return WithIvPrefix(spec.algorithm, spec.mode, direction, padding, key);
    }
    [[nodiscard]] static Cipher WithIvPrefix(std::string_view name, Direction direction, Padding padding, ByteView key) {
        return WithIvPrefix(CipherNamed(name), direction, padding, key);
    }

    Cipher(Cipher&& other) noexcept;
    Cipher& operator=(Cipher&& other) noexcept;
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    ~Cipher();

    [[nodiscard]] CipherSpec Spec() const;
    [[nodiscard]] Direction GetDirection() const;
    [[nodiscard]] Padding GetPadding() const;

    // How many bytes Update writes for `length` more input bytes: all of them in a stream mode
    // without padding; otherwise the whole blocks that the input so far completes (decryption
    // with a padding keeps the last block back for Finish, so it writes one block less).
    [[nodiscard]] std::size_t UpdateSize(std::size_t length) const;
    // The most bytes Finish writes for `length` final input bytes: exactly that many on
    // encryption (with the padding), at most that many on decryption (Finish returns how many).
    // For a whole message, FinishSize(message size) on a fresh object.
    [[nodiscard]] std::size_t FinishSize(std::size_t length) const;
    // Both count the bytes kept from earlier pieces (up to 8), and throw ErrorCode::TooLong when
    // those and `length`, or their padded length, are more than SIZE_MAX: never a wrapped size.

    // Enciphers or deciphers the next piece of the message into `out`, which must hold
    // UpdateSize(in.size()) bytes (ErrorCode::OutputTooSmall); returns that count. The bytes the
    // piece does not complete are kept for the next call. ErrorCode::Finished after Finish;
    // ErrorCode::TooLong as UpdateSize; each found before anything is read or written.
    [[nodiscard]] std::size_t Update(ByteView in, MutableByteView out);
    // The last piece and the end of the message: writes at most FinishSize(in.size()) bytes
    // (`out` must hold that many, ErrorCode::OutputTooSmall) and returns how many it wrote. Then
    // the object is finished: Update and Finish throw ErrorCode::Finished until Restart.
    // On decryption the bytes of `out` past the count returned are left as they were.
    // Errors, all found before anything is written, the object left open: Finished; TooLong (as
    // FinishSize); OutputTooSmall; NotWholeBlocks (a message of ECB or CBC without padding, or any
    // ciphertext under a padding, that is not whole blocks; an empty ciphertext under a padding
    // other than Zero); NoRandom. Found after the blocks before the last one are written: BadPadding, and
    // nothing of the last block is written; the object is finished then too.
    [[nodiscard]] std::size_t Finish(ByteView in, MutableByteView out);

    // The same into new vectors, wiped when freed (SecureBytes).
    [[nodiscard]] SecureBytes Update(ByteView in);
    [[nodiscard]] SecureBytes Finish(ByteView in = {});

    // Starts a new message under the same key from `iv` (nothing for ECB): a finished object can
    // go on, and an unfinished message is dropped. The IV rules above: IvLength, MissingIv.
    // With the IV in front (WithIvPrefix), no IV: see there.
    void Restart(ByteView iv = {});

private:
    struct State;
    VARO_DES_LOCAL State& Live() const;
    std::unique_ptr<State> state_;
};

// --- MACs ---------------------------------------------------------------------------------------
// A MAC over a message given in pieces (Update), then Finish or Verify. Both MACs are the last
// block of a CBC encryption of the padded message under `iv` (8 zero bytes unless given):
//   CBC-MAC (ISO/IEC 9797-1 MAC algorithm 1, FIPS 113, ANSI X9.9 with Des): under any of the
//     three ciphers, with its key length;
//   retail MAC (ISO/IEC 9797-1 MAC algorithm 3, ANSI X9.19): a 16-byte key K K'; the blocks
//     under single DES with K, the last one then deciphered with K' and enciphered with K again.
// Paddings: Zero (ISO/IEC 9797-1 method 1: nothing for a message of whole blocks, and an empty
// message is one zero block), Iso7816 (method 2), Pkcs7, or None (the message must be a positive
// number of whole blocks: ErrorCode::NotWholeBlocks at Finish). X923, Iso10126, Space and Mcrypt
// are ErrorCode::Unsupported.
// A MAC is cut to its leftmost `bits` bits (1 to 64, ErrorCode::Unsupported otherwise):
// ceil(bits / 8) bytes, the unused low bits of the last byte zero. The factories' `bits` is the
// MAC's width, which Finish() and Verify(expected) use.
class VARO_DES_API Mac {
public:
    [[nodiscard]] static Mac CbcMac(Algorithm algorithm, Padding padding, ByteView key, ByteView iv = {},
                                    std::size_t bits = 64);
    [[nodiscard]] static Mac Retail(Padding padding, ByteView key, ByteView iv = {}, std::size_t bits = 64);

    Mac(Mac&& other) noexcept;
    Mac& operator=(Mac&& other) noexcept;
    Mac(const Mac&) = delete;
    Mac& operator=(const Mac&) = delete;
    ~Mac();

    // The MAC's width in bits.
    [[nodiscard]] std::size_t Bits() const;
    // The next piece of the message. ErrorCode::Finished after Finish or Verify.
    void Update(ByteView piece);
    // The MAC, cut to the MAC's width or to `bits`. Then the object is finished until Restart.
    [[nodiscard]] std::vector<std::uint8_t> Finish();
    [[nodiscard]] std::vector<std::uint8_t> Finish(std::size_t bits);
    // Whether `expected` is the MAC cut to the MAC's width, or to `bits` when given: the width is
    // the verifier's, never the tag's. A tag of any other length than ceil(width / 8) bytes is
    // false (as Botan's verify_mac answers), and every bit of its bytes is compared, the unused
    // low bits of the last one too (they must be zero, as Finish writes them). The comparison
    // takes the same time wherever the bytes differ. Finishes the object as Finish does, whatever
    // the answer; ErrorCode::Unsupported for `bits` outside 1..64, Finished after Finish.
    [[nodiscard]] bool Verify(ByteView expected);
    [[nodiscard]] bool Verify(ByteView expected, std::size_t bits);
    // A new message under the same key (and IV).
    void Restart();

private:
    struct State;
    explicit Mac(std::unique_ptr<State> state) noexcept;
    VARO_DES_LOCAL State& Live() const;
    std::unique_ptr<State> state_;
};

// --- Many messages at once -----------------------------------------------------------------------
// CBC, CFB-64 and CFB-8 encryption, OFB and the MACs run each message's blocks one after another:
// every DES input needs the output before it. Many messages run side by side, one in each lane of
// the bitsliced engine in force, each with its own IV and chain. CipherBatch and MacBatch take the
// messages whole, under one key for all or a key per message, and give each message exactly the
// bytes that Cipher::Finish (on a fresh object, the whole message at once) and Mac::Finish give
// it alone. Messages of any lengths may be mixed; when few are left, they finish on the scalar
// engine, as a short run does. The other modes and directions, whose blocks already run side by
// side within one message, are taken too and run a message at a time.
//
//   std::vector<Des::ByteView> files = ..., ivs = ...;        // a 4 KiB message and an IV each
//   Des::CipherBatch batch(Des::Algorithm::DesEde3, Des::Mode::Cbc, Des::Direction::Encrypt,
//                          Des::Padding::Pkcs7, key);
//   std::vector<std::vector<std::uint8_t>> ct = batch.Run(files, ivs);  // ct[i]: files[i] alone
//
//   auto macs = Des::MacBatch::Retail(Des::Padding::Iso7816).Compute(messages, keys);  // a key each
//
// Rules: those of Cipher and Mac, message by message (key and IV lengths, whole blocks, paddings,
// output sizes), with the message's index in each error's text. Every check is made, and every
// random padding (Iso10126, Mcrypt) drawn, before anything is written: an error leaves every
// output as it was. The one exception is BadPadding on decryption: every message is deciphered, the ones whose
// padding fails get nothing of their last block written, and BadPadding is thrown at the end for
// the first of them. A message's output may be its input (the same first byte) or overlap it in
// any other way, but must not overlap another message's input or output. Keys, chains and staging
// buffers are wiped before each call returns. Constant time: the batches run on the bitsliced
// engines, which are; the messages left to the scalar engine (few, or every message where no
// bitsliced engine is in force) do not.

// One message of a CipherBatch: its input, its IV (none for ECB), its key where the batch has a
// key per message, and its output, which must hold FinishSize(in.size()) bytes. Run sets `written`
// to the count of bytes it wrote there.
struct BatchMessage {
    ByteView in;
    ByteView iv;
    MutableByteView out;
    ByteView key = {};
    std::size_t written = 0;
};

class VARO_DES_API CipherBatch {
public:
    // One key for every message; ErrorCode::KeyLength as Cipher, UnknownName.
    CipherBatch(Algorithm algorithm, Mode mode, Direction direction, Padding padding, ByteView key);
    CipherBatch(std::string_view name, Direction direction, Padding padding, ByteView key)
        : CipherBatch(CipherNamed(name).algorithm, CipherNamed(name).mode, direction, padding, key) {}
    // A key per message, each given with its message (BatchMessage::key, or Run's `keys`).
    [[nodiscard]] static CipherBatch KeyPerMessage(Algorithm algorithm, Mode mode, Direction direction, Padding padding);

    CipherBatch(CipherBatch&& other) noexcept;
    CipherBatch& operator=(CipherBatch&& other) noexcept;
    CipherBatch(const CipherBatch&) = delete;
    CipherBatch& operator=(const CipherBatch&) = delete;
    ~CipherBatch();

    // The most bytes a message of `length` bytes becomes: Cipher::FinishSize on a fresh object.
    [[nodiscard]] std::size_t FinishSize(std::size_t length) const;

    // Every message, each from its IV. A message's key: BatchMessage::key with a key per message
    // (ErrorCode::KeyLength when its length is not the cipher's), and none otherwise
    // (ErrorCode::KeyLength when one is given).
    void Run(std::span<BatchMessage> messages);
    // The same into new vectors: messages[i] from ivs[i] (ErrorCode::MissingIv when the counts
    // differ; no IVs at all for ECB), under keys[i] with a key per message (ErrorCode::KeyLength
    // when the counts differ, or when keys are given to a batch with a key of its own).
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> Run(std::span<const ByteView> messages,
                                                             std::span<const ByteView> ivs,
                                                             std::span<const ByteView> keys = {});

private:
    struct State;
    explicit CipherBatch(std::unique_ptr<State> state) noexcept;
    VARO_DES_LOCAL State& Live() const;
    std::unique_ptr<State> state_;
};

class VARO_DES_API MacBatch {
public:
    // As Mac::CbcMac and Mac::Retail: one key for every message, or a key per message.
    [[nodiscard]] static MacBatch CbcMac(Algorithm algorithm, Padding padding, ByteView key, ByteView iv = {});
    [[nodiscard]] static MacBatch Retail(Padding padding, ByteView key, ByteView iv = {});
    [[nodiscard]] static MacBatch CbcMacKeyPerMessage(Algorithm algorithm, Padding padding, ByteView iv = {});
    [[nodiscard]] static MacBatch RetailKeyPerMessage(Padding padding, ByteView iv = {});

    MacBatch(MacBatch&& other) noexcept;
    MacBatch& operator=(MacBatch&& other) noexcept;
    MacBatch(const MacBatch&) = delete;
    MacBatch& operator=(const MacBatch&) = delete;
    ~MacBatch();

    // The MAC of each message, cut to `bits` (Mac::Finish), under keys[i] with a key per message
    // (ErrorCode::KeyLength when the counts or a key's length are wrong, or when keys are given to
    // a batch with a key of its own).
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> Compute(std::span<const ByteView> messages,
                                                                 std::span<const ByteView> keys = {},
                                                                 std::size_t bits = 64);
    // The same into `tags`, message i's MAC at i * ceil(bits / 8) (ErrorCode::OutputTooSmall when
    // it holds fewer than messages.size() * ceil(bits / 8) bytes).
    void Compute(std::span<const ByteView> messages, std::span<const ByteView> keys, MutableByteView tags,
                 std::size_t bits = 64);

private:
    struct State;
    explicit MacBatch(std::unique_ptr<State> state) noexcept;
    VARO_DES_LOCAL State& Live() const;
    std::unique_ptr<State> state_;
};

// An IV of 8 fresh random bytes from the kernel's getrandom, for a message of one's own (a
// CipherBatch takes an IV per message); ErrorCode::NoRandom when the kernel gives none.
[[nodiscard]] VARO_DES_API std::array<std::uint8_t, kIvSize> RandomIv();

// --- Key check value ----------------------------------------------------------------------------
// The first three bytes of the encryption of one zero block under the key, as key ceremonies and
// HSMs print it: for the key 0123456789ABCDEF under Des, D5D44F. ErrorCode::KeyLength.
[[nodiscard]] VARO_DES_API std::array<std::uint8_t, 3> KeyCheckValue(Algorithm algorithm, ByteView key);

}  // namespace Des
