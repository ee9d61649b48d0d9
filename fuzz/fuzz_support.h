// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz targets: a check that aborts (so that libFuzzer and the replay test
// both see a finding), the cipher set-up taken from the input, and, from the tests, OpenSSL's
// libcrypto as the oracle and private temporary files.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "des/des.h"
#include "tests/frontends/oracle.h"
#include "tests/frontends/temp_files.h"

namespace Fuzz {

// The tests' own oracle and file helpers.
using FrontEndTest::AsBytes;
using FrontEndTest::AsString;
using FrontEndTest::Bytes;
using FrontEndTest::Pkcs7Pad;
using FrontEndTest::ReadFileBytes;
using FrontEndTest::WriteFileBytes;

[[noreturn]] void Fail(const char* condition, const char* file, int line);
// Reports a finding about `subject` and aborts.
[[noreturn]] void Finding(const char* subject, const char* what);

#define FUZZ_CHECK(condition)                                                   \
    do {                                                                        \
        if (!(condition)) ::Fuzz::Fail(#condition, __FILE__, __LINE__);         \
    } while (0)

// Key, IV, modes and engine path as the input chooses them. The key goes through InitialiseByte
// with any count (0: no key is loaded; negative: eight zero bytes; past the end: cut to it).
struct TSetup {
    Bytes key_bytes;
    int key_count = 8;
    Bytes iv_bytes;
    bool load_iv = true;
    Des::TCipherMode mode = Des::CBC;
    Des::TStringMode string_mode = Des::smNormal;

    bool HasKey() const { return key_count != 0; }
    // The 8 bytes the component folds the key and the IV onto.
    Des::TBlock FoldedKey() const;
    Des::TBlock FoldedIV() const;
    // The result the key and IV checks give: OK, KEY_NOT_SET or IV_NOT_SET.
    int ExpectedCheck() const;
};

// Reads a set-up from the end of the input (FuzzedDataProvider takes integers from there) and
// forces one of the engine paths this CPU runs.
TSetup ConsumeSetup(FuzzedDataProvider& input);
// Loads the set-up into `des`: modes, key, IV.
void Apply(const TSetup& setup, Des::TDES& des);

// The mode under `key` from the chaining register `iv`, which is advanced as the component
// advances its own. OFB and CFB run with 64-bit feedback.
Bytes OpenSslCrypt(Des::TCipherMode mode, const Des::TBlock& key, Des::TBlock& iv, const Bytes& data, bool encrypt);

// What DecryptFile and DecryptStream must give for `ciphertext` under `setup`: the result code,
// whether the input got as far as decryption (the output was created or written to), and the bytes
// written: the plaintext less the padding count, or, for a count past the final chunk, the whole
// chunks before it.
struct ChunkedDecryption {
    int result = Des::OK;
    bool decrypted = false;
    Bytes written;
};
ChunkedDecryption ExpectChunkedDecryption(const TSetup& setup, const Bytes& ciphertext);

// A path in a private folder of this process, removed when it exits.
std::string TempPath(const std::string& name);

}  // namespace Fuzz
