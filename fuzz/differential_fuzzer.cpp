// SPDX-License-Identifier: MIT
// Differential libFuzzer target: fuzzed data encrypted through every front-end (work buffer,
// strings in both string modes, files, streams) under a fuzzed key, IV, mode and engine path must
// equal OpenSSL's libcrypto on the PKCS#7-padded data, leave the chain where OpenSSL leaves it,
// and decrypt back to the data through the same front-end. Any difference aborts.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "fuzz/fuzz_support.h"
#include "tests/support.h"
#include "vcl/stream.h"

using namespace Fuzz;

namespace {

// Both directions of one front-end.
struct TFrontEnd {
    const char* name;
    std::function<Bytes(Des::TDES&, const Bytes&)> encrypt, decrypt;
};

// The work buffer the way an application uses it: padded data in pieces of 4096 bytes, the last
// piece up to 4104.
Bytes ThroughBuffer(Des::TDES& des, const Bytes& bytes, bool encrypt) {
    Bytes out;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t left = bytes.size() - at;
        const std::size_t n = left > Des::TDES::MaxBufferCount ? Des::TDES::ChunkSize : left;
        std::copy_n(bytes.begin() + static_cast<long>(at), n, des.Buffer().begin());
        const int result = encrypt ? des.EncryptBuffer(static_cast<int>(n)) : des.DecryptBuffer(static_cast<int>(n));
        FUZZ_CHECK(result == Des::OK);
        out.insert(out.end(), des.Buffer().begin(), des.Buffer().begin() + static_cast<long>(n));
        at += n;
    }
    return out;
}

Bytes Unpad(Bytes b) {
    FUZZ_CHECK(!b.empty() && b.back() >= 1 && b.back() <= 8);
    b.resize(b.size() - b.back());
    return b;
}

Bytes ThroughString(Des::TDES& des, const Bytes& bytes, bool encrypt) {
    std::string out;
    const int result = encrypt ? des.EncryptString(AsString(bytes), out) : des.DecryptString(AsString(bytes), out);
    FUZZ_CHECK(result == Des::OK);
    return AsBytes(out);
}

Bytes ThroughFile(Des::TDES& des, const Bytes& bytes, bool encrypt) {
    static const std::string in_name = TempPath("in"), out_name = TempPath("out");
    WriteFileBytes(in_name, bytes);
    const int result = encrypt ? des.EncryptFile(in_name, out_name) : des.DecryptFile(in_name, out_name);
    FUZZ_CHECK(result == Des::OK);
    return ReadFileBytes(out_name);
}

Bytes ThroughStream(Des::TDES& des, const Bytes& bytes, bool encrypt) {
    Vcl::TMemoryStream in, out;
    in.WriteBuffer(bytes);
    in.SetPosition(0);
    const int result = encrypt ? des.EncryptStream(in, out) : des.DecryptStream(in, out);
    FUZZ_CHECK(result == Des::OK);
    FUZZ_CHECK(in.Position() == in.Size());
    return {out.Memory().begin(), out.Memory().end()};
}

const TFrontEnd kFrontEnds[] = {
    {"buffer", [](Des::TDES& d, const Bytes& b) { return ThroughBuffer(d, Pkcs7Pad(b), true); },
     [](Des::TDES& d, const Bytes& b) { return Unpad(ThroughBuffer(d, b, false)); }},
    {"string smNormal", [](Des::TDES& d, const Bytes& b) { return ThroughString(d, b, true); },
     [](Des::TDES& d, const Bytes& b) { return ThroughString(d, b, false); }},
    {"string smEncode",
     [](Des::TDES& d, const Bytes& b) {
         d.SetStringMode(Des::smEncode);
         return AsBytes(d.DecodeString(AsString(ThroughString(d, b, true))));
     },
     [](Des::TDES& d, const Bytes& b) {
         d.SetStringMode(Des::smEncode);
         return ThroughString(d, AsBytes(d.EncodeString(AsString(b))), false);
     }},
    {"file", [](Des::TDES& d, const Bytes& b) { return ThroughFile(d, b, true); },
     [](Des::TDES& d, const Bytes& b) { return ThroughFile(d, b, false); }},
    {"stream", [](Des::TDES& d, const Bytes& b) { return ThroughStream(d, b, true); },
     [](Des::TDES& d, const Bytes& b) { return ThroughStream(d, b, false); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    TSetup setup = ConsumeSetup(input);
    setup.key_count = 8;  // every front-end must get as far as the ciphering
    setup.load_iv = true;
    setup.string_mode = Des::smNormal;
    const Bytes plain = input.ConsumeRemainingBytes<std::uint8_t>();

    Des::TBlock oracle_chain = setup.FoldedIV();
    const Bytes expected = OpenSslCrypt(setup.mode, setup.FoldedKey(), oracle_chain, Pkcs7Pad(plain), true);
    for (const TFrontEnd& front_end : kFrontEnds) {
        Des::TDES des;
        Apply(setup, des);
        const Bytes cipher = front_end.encrypt(des, plain);
        if (cipher != expected) Finding(front_end.name, "encryption differs from OpenSSL");
        if (setup.mode != Des::ECB && Des::TDESInspector(des).IV() != oracle_chain)
            Finding(front_end.name, "chain after encryption differs from OpenSSL");
        des.LoadIVByte(setup.iv_bytes, 8);
        if (front_end.decrypt(des, cipher) != plain) Finding(front_end.name, "decryption does not give the data back");
    }
    return 0;
}
