// SPDX-License-Identifier: MIT
// Des: the DES component TDES (FIPS 46 DES with the FIPS 81 modes ECB, CBC, CFB-64 and OFB-64,
// and a CBC-MAC), a component of the Vcl framework.
//
//   Des::TDES des(nullptr);
//   des.InitialiseString("my key");            // folds any text onto 8 key bytes
//   des.LoadIVString("12345678");               // CBC, CFB and OFB need an IV
//   Des::TBlock in{'N','o','w',' ','i','s',' ','t'}, out{};
//   des.EncryptBlock(in, out);                   // OK; the chain advances
//   std::string mac;
//   des.CBCMACString(mac);                       // the last ciphertext block as 16 hex digits
//
// Every operation returns one of the result codes below. The file front-end also throws
// Vcl::EInOutError (vcl/errors.h) when the OS fails a read, write or close; see EncryptFile.
//
// State. A new instance holds no key and no IV, CipherMode CBC and StringMode smEncode. The chaining
// register starts from the IV at each IV load and runs on across blocks, calls, kinds of operation,
// both directions, key changes and mode changes, until the next IV load or Burn. To decrypt a chain,
// load the same key and IV and decrypt the same pieces in the same order.
//
// Checks. Every data operation first checks, in this order: no key loaded -> KEY_NOT_SET; mode not
// ECB and no IV loaded -> IV_NOT_SET. A failed check changes nothing, outputs included.
//
// Keys and IVs are folded onto 8 bytes by XOR (byte i into position i mod 8). Parity bits are
// ignored and no key is refused, weak keys included.
//
// TDES is single DES only, whatever its name suggests: a 16- or 24-byte Triple DES key given to
// InitialiseByte is folded like any other into one 8-byte DES key, and the result is OK, so its
// output is that of single DES under the folded key (openssl -des-cbc with that key), not of
// Triple DES (-des-ede-cbc, -des-ede3-cbc). For Triple DES (and CFB-8, checked key lengths,
// paddings and MACs) see des/cipher.h.
//
// Threads: one instance serves one thread at a time; separate instances share only constant tables.
//
// Constant time: key loading and the bitsliced engines (ECB, CBC and CFB decryption on whole
// batches) are; the table-driven scalar engine (the serial modes, single blocks, short runs and
// tails) is not: it indexes tables with key- and data-dependent values. See README.md.
#pragma once

#include "des/requires_cxx20.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "des/engine/engine.h"
#include "des/export.h"
#include "vcl/component.h"

// Build switches (the two packages differ only by these):
//   VARO_DES_WITH_STREAMS        1: EncryptStream / DecryptStream are offered (default 1)
//   VARO_DES_BUFFER_COUNT_BY_REF 1: EncryptBuffer / DecryptBuffer take their count by reference (default 0)
#ifndef VARO_DES_WITH_STREAMS
#define VARO_DES_WITH_STREAMS 1
#endif
#ifndef VARO_DES_BUFFER_COUNT_BY_REF
#define VARO_DES_BUFFER_COUNT_BY_REF 0
#endif

namespace Vcl {
class TStream;
}

namespace Des {

// An 8-byte block.
using TBlock = std::array<std::uint8_t, 8>;
// A bit array: one byte per bit, holding 0 or 1; FIPS bit k is element k - 1.
template <std::size_t N>
using TBitArray = std::array<std::uint8_t, N>;

enum TCipherMode : std::uint8_t { CBC = 0, ECB = 1, CFB = 2, OFB = 3 };
enum TStringMode : std::uint8_t { smEncode = 0, smNormal = 1 };

// Result codes.
inline constexpr int OK = 0;
inline constexpr int KEY_NOT_SET = -1;   // no key loaded since creation or the last Burn
inline constexpr int EMPTY_KEY = -2;     // InitialiseString / InitialiseByte given no key byte
inline constexpr int IV_NOT_SET = -4;    // CipherMode is not ECB and no IV loaded
inline constexpr int FILE_ERROR = -5;    // a file could not be opened, created, read or written as planned
inline constexpr int NOT_CBC_MODE = -6;  // a CBC-MAC was asked for while CipherMode is not CBC
inline constexpr int BAD_CIPHERTEXT = -7;  // a ciphertext this component cannot have made (empty,
                                           // not whole blocks, or a padding count past the data)
inline constexpr int BAD_COUNT = -8;       // EncryptBuffer / DecryptBuffer given a count outside
                                           // 8, 16, ..., 4104

// The count argument of EncryptBuffer / DecryptBuffer.
#if VARO_DES_BUFFER_COUNT_BY_REF
using TBufferCount = const int&;
#else
using TBufferCount = int;
#endif

// The value (0 to 63) of one character of the six-bit text alphabet
// "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"; any other byte gives 0.
VARO_DES_EXTRA_API std::uint8_t CharToSixBits(char c) noexcept;
// The six-bit text alphabet: value v is written as SixBitAlphabet[v].
VARO_DES_EXTRA_API extern const std::array<char, 64> SixBitAlphabet;

class VARO_DES_API TDES : public Vcl::TComponent {
public:
    explicit TDES(Vcl::TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    // Wipes the key and chaining state, as Burn does, and the work buffer.
    ~TDES() override;

    // --- Key loading -------------------------------------------------------------------------
    // Folds the key text onto 8 bytes and builds the key schedule. An empty text returns
    // EMPTY_KEY and leaves the key in force as it was. Loading a key does not restart the chain.
    int InitialiseString(const std::string& key);
    // The same for the first `count` bytes of `key`. count 0 -> EMPTY_KEY; a negative count folds
    // no byte, so the key is eight zero bytes and the result OK. A count above key.size() is cut to
    // key.size(): bytes past the end of the span are never read.
    int InitialiseByte(std::span<const std::uint8_t> key, int count);

    // --- IV loading --------------------------------------------------------------------------
    // Folds the IV text onto 8 bytes, makes it the chaining register and marks the IV as loaded.
    // Nothing is refused: an empty text gives eight zero bytes. Needs no key.
    void LoadIVString(const std::string& iv);
    // The same for the first `count` bytes of `iv`; count 0 or less gives eight zero bytes. A
    // count above iv.size() is cut to iv.size().
    void LoadIVByte(std::span<const std::uint8_t> iv, int count);

    // --- Single blocks -----------------------------------------------------------------------
    // One step of the current mode on one block: OK, KEY_NOT_SET or IV_NOT_SET. `in` and `out`
    // may be the same block. On failure `out` is left as it was.
    int EncryptBlock(const TBlock& in, TBlock& out);
    int DecryptBlock(const TBlock& in, TBlock& out);

    // --- CBC-MAC -----------------------------------------------------------------------------
    // The chaining register, read in CBC mode: the last ciphertext block of everything enciphered
    // since the IV load (right after the load, the IV itself). Checks NOT_CBC_MODE, KEY_NOT_SET,
    // IV_NOT_SET in this order; on failure the output is eight zero bytes. Changes nothing.
    int CBCMACBlock(TBlock& mac) const;
    // The same as 16 upper-case hexadecimal digits (sixteen "0" on failure).
    int CBCMACString(std::string& mac) const;

    // --- Work buffer ------------------------------------------------------------------------
    // The instance carries one 4105-byte work buffer. The file and stream front-ends read a chunk
    // of 4096 bytes into it, pad the final chunk there when encrypting (up to 4104 bytes), run it
    // through EncryptBuffer / DecryptBuffer and write it out. Applications may use it the same way:
    // fill Buffer(), call EncryptBuffer(count), read the first `count` bytes back.
    //
    //   auto buf = des.Buffer();
    //   std::copy(data, data + 64, buf.begin());
    //   des.EncryptBuffer(64);                     // OK: buf[0..63] is now ciphertext
    //
    // The buffer holds what the last front-end call left in it (plaintext after a decryption,
    // padding included) until the next one overwrites it; Burn does not clear it.
    static constexpr int BufferSize = 4105;     // bytes in the work buffer
    static constexpr int ChunkSize = 4096;      // bytes the file and stream front-ends read at once
    static constexpr int MaxBufferCount = 4104; // one chunk and a whole padding block
    std::span<std::uint8_t, 4105> Buffer() noexcept { return FBuffer; }
    // Runs the first `count` bytes of the work buffer through the current mode, in place, block
    // by block in ascending order; the chain runs on from earlier calls. No padding is added or
    // removed. The bytes from index `count` on are not touched.
    // Results: OK; KEY_NOT_SET; IV_NOT_SET; BAD_COUNT when `count` is not one of 8, 16, ..., 4104
    // (checked after the key and IV). Every failure leaves the buffer and the chain as they were.
    int EncryptBuffer(TBufferCount count);
    int DecryptBuffer(TBufferCount count);

    // --- Padding ------------------------------------------------------------------------------
    // Every encrypting front-end (strings, files, streams) appends p = 8 - (n mod 8) bytes of
    // value p to a message of n bytes, once, at its end (PKCS#7 with 8-byte blocks): "abc" gets
    // five bytes 05, 8 bytes get a whole block of 08, an empty message becomes one block of 08.
    // There is no header, length, IV or check value: the ciphertext of n bytes is
    // 8 * (n / 8 + 1) bytes long. Each decrypting front-end reads only the last decrypted byte b:
    //   strings:        drop b bytes when 1 <= b <= 8, else exactly one byte;
    //   files, streams: drop b bytes, whatever b is (0 drops nothing).
    // The other padding bytes are not compared: a wrong key, IV or mode, or damaged ciphertext,
    // decrypts to meaningless bytes with result OK.

    // --- Strings ------------------------------------------------------------------------------
    // Encrypts the whole of `in` (any bytes, any length) as one padded message. With StringMode
    // smNormal `out` becomes the raw ciphertext (8 * (n / 8 + 1) bytes), with smEncode its six-bit
    // text (see EncodeString). `in` and `out` may be the same string. With smNormal the
    // ciphertext is written straight into `out`, which keeps its allocation where that is large
    // enough: a caller who reuses one output string pays for no allocation after the first call.
    // Results: OK, KEY_NOT_SET, IV_NOT_SET; on failure `out` and the chain are left as they were.
    int EncryptString(const std::string& in, std::string& out);
    // Undoes EncryptString made with the same key, CipherMode, StringMode and chaining state (the
    // same IV loaded again, or the same earlier pieces decrypted first, in order). With smEncode
    // `in` is decoded first (DecodeString). The padding comes off by the string rule above. With
    // smNormal the plaintext is written straight into `out`, as EncryptString writes.
    // Results: OK, KEY_NOT_SET, IV_NOT_SET, and BAD_CIPHERTEXT when the ciphertext (after
    // decoding) is empty or not a whole number of 8-byte blocks. On failure `out` and the chain
    // are left as they were.
    int DecryptString(const std::string& in, std::string& out);

    // --- Six-bit text -------------------------------------------------------------------------
    // Bytes to printable text and back, over SixBitAlphabet (XXencode's characters, no lines,
    // length or pad characters). n bytes give ceil(4n / 3) characters; m characters give
    // floor(3m / 4) bytes. Every input is accepted: characters outside the alphabet count as '+'
    // (0), and the spare low bits of a last character are dropped unread. Needs no key.
    //   EncodeString("abc") == "MK7X";  EncodeString("a") == "ME";  EncodeString("ab") == "MK6"
    std::string EncodeString(const std::string& in) const;
    std::string DecodeString(const std::string& in) const;

    // --- Files --------------------------------------------------------------------------------
    // Encrypts the file `in_name` into the file `out_name` (created, or emptied if it exists), in
    // chunks of 4096 bytes through the work buffer; the output holds the padded plaintext
    // enciphered as one chain and nothing else, so it equals EncryptString in smNormal and
    // EncryptStream on the same content. The names go to the OS as they are. Input and output
    // may be pipes or devices ("/dev/stdin", "/dev/stdout", FIFOs): every chunk but the last is
    // read whole, and the end is found by reading ahead.
    // Order: key and IV checks; open the input; open or create the output; refuse a regular
    // output file that is the input itself (same device and inode, hard links too); empty the
    // output; then chunk by chunk, each written before the next is read. An output that is
    // created gets the input's permission bits under the umask (never more than 0666); an
    // existing one keeps its mode.
    // Results:
    //   OK
    //   KEY_NOT_SET, IV_NOT_SET   no file opened or created
    //   FILE_ERROR                the input cannot be opened (the output is left as it was); the
    //                             output cannot be opened or created; output and input are the
    //                             same file (nothing created or emptied); a write stored fewer
    //                             bytes than asked (the output keeps what was written)
    // A failure of the OS while reading, writing or closing throws Vcl::EInOutError (carrying the
    // errno) after both files are closed; the output keeps the chunks written before it.
    int EncryptFile(const std::string& in_name, const std::string& out_name);
    // Undoes EncryptFile (same key, mode and chaining state); the padding comes off by the file
    // rule above. Results and errors as EncryptFile, and BAD_CIPHERTEXT when the ciphertext is
    // empty or not a whole number of blocks (for a regular input file of a size other than 0, found
    // from its size before the output is created; otherwise at the final chunk, after the chunks
    // before it are written: the end is found by reading, so /proc files work), or when the last decrypted byte is larger than the final chunk (that chunk is not
    // written).
    int DecryptFile(const std::string& in_name, const std::string& out_name);

#if VARO_DES_WITH_STREAMS
    // --- Streams ------------------------------------------------------------------------------
    // Encrypts the contents of `in` into `out`, in the layout of EncryptFile. The chunks are
    // planned from in.Size() before anything is read: size / 4096 whole chunks, then the remainder
    // padded. `in` is read from its current position on (position it at its start first); `out`
    // is written at its current position on and neither truncated nor repositioned; neither
    // stream is freed or replaced. `in` and `out` must be different streams.
    // Results:
    //   OK
    //   KEY_NOT_SET, IV_NOT_SET   found after the first chunk was read (the input has advanced by
    //                             it), before anything is written
    //   FILE_ERROR                a Read delivered, or a Write accepted, fewer bytes than asked
    //                             (the chunks before it stay written; no stale byte is written),
    //                             or in.Size() is negative
    // An exception thrown by either stream passes through unchanged.
    int EncryptStream(Vcl::TStream& in, Vcl::TStream& out);
    // Undoes EncryptStream (same key, mode and chaining state); the padding comes off by the file
    // rule above. Results as EncryptStream, and BAD_CIPHERTEXT when in.Size() is 0 or not a whole
    // number of blocks (nothing is read or written, the chain is untouched; a missing key or IV
    // is still reported first), or when the last decrypted byte is larger than the final chunk
    // (that chunk is not written).
    int DecryptStream(Vcl::TStream& in, Vcl::TStream& out);
#endif

    // --- Wiping and version ------------------------------------------------------------------
    // Zeroes the key, the IV and chaining register, the key schedule and the work areas, with a wipe
    // the compiler cannot remove, and 32 KiB of the stack below the caller's frame (where the
    // engines' frames of earlier calls from that depth lie). The work buffer and both modes are kept.
    void Burn();
    // The library's version, "MAJOR.MINOR" as des/version.h gives it (VARO_DES_VERSION_STRING).
    std::string GetVersion() const;

    // --- Published properties ----------------------------------------------------------------
    // Setting either changes nothing else; the next block runs in the new mode. A value outside
    // the enumeration (a CipherMode above OFB, a StringMode above smNormal) is ignored: the mode in
    // force stays as it was, so no operation ever runs in a mode that does not exist.
    TCipherMode CipherMode() const noexcept { return FCipherMode; }
    void SetCipherMode(TCipherMode value) noexcept {
        if (value <= OFB) FCipherMode = value;
    }
    TStringMode StringMode() const noexcept { return FStringMode; }
    void SetStringMode(TStringMode value) noexcept {
        if (value <= smNormal) FStringMode = value;
    }

private:
    // --- The key and the mode layer, on the cipher core ---------------------------------------
    // Builds FC, FD, FSubKeys and the packed schedule from 8 key bytes.
    VARO_DES_LOCAL void SetKey(const TBlock& key) noexcept;
    // `blocks` steps of the current mode from `in` to `out` (which may be equal; a single block is
    // one step), leaving FBlock, FIV, FSaveBlock and the work areas exactly as that many single
    // steps on FBlock would, the work areas as the bit-by-bit rounds of the last DES call would.
    VARO_DES_LOCAL void EncryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;
    VARO_DES_LOCAL void DecryptBlocksMode(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;

    // The string front-ends' raw forms: the padded ciphertext of `in`, or the plaintext of the
    // whole blocks of `in` with the string padding taken off, into `out` (which may be `in`).
    VARO_DES_LOCAL void EncryptRaw(const std::string& in, std::string& out);
    VARO_DES_LOCAL void DecryptRaw(const std::string& in, std::string& out);

    VARO_DES_LOCAL int CheckKeyAndIV() const noexcept;
    VARO_DES_LOCAL void FoldKey(std::span<const std::uint8_t> bytes);
    // Sets the work areas from the last DES call: its input and output blocks (big-endian words).
    VARO_DES_LOCAL void RecordWorkAreas(std::uint64_t des_in, std::uint64_t des_out) noexcept;

    // The fields' layout is part of the shared library's ABI: a change needs a new
    // VARO_DES_ABI_VERSION (CMakeLists.txt).
    // Key and chaining state (wiped by Burn, in this order).
    bool FKeySet{};
    bool FIVSet{};
    TBlock FIV{};
    TBlock FSaveBlock{};
    std::array<TBitArray<48>, 16> FSubKeys{};
    TBitArray<28> FC{};
    TBitArray<28> FD{};
    TBitArray<64> FInBits{};
    TBitArray<64> FOutBits{};
    TBitArray<32> FL{};
    TBitArray<32> FR{};
    TBitArray<32> FRoundOut{};
    TBlock FBlock{};
    // The work buffer.
    std::array<std::uint8_t, 4105> FBuffer{};
    std::uint8_t* FBufferPtr{};
    // Published properties.
    TCipherMode FCipherMode{};
    TStringMode FStringMode{};
    // The engine's packed key schedule (key material: wiped by Burn too).
    detail::KeySchedule FSchedule{};
};

}  // namespace Des
