// SPDX-License-Identifier: MIT
#include "tests/frontends/oracle.h"

#include <algorithm>

namespace FrontEndTest {

Bytes Pkcs7Pad(const Bytes& data) {
    Bytes padded = data;
    const std::size_t p = 8 - data.size() % 8;
    padded.insert(padded.end(), p, static_cast<std::uint8_t>(p));
    return padded;
}

OpenSsl::OpenSsl(Des::TCipherMode mode, const Des::TBlock& key, const Des::TBlock& iv) : mode_(mode) {
    DES_cblock block;
    std::copy(key.begin(), key.end(), block);
    DES_set_key_unchecked(&block, &ks_);
    std::copy(iv.begin(), iv.end(), iv_);
}

Bytes OpenSsl::Run(const Bytes& in, int enc) {
    Bytes out(in.size());
    const long n = static_cast<long>(in.size());
    int num = 0;
    switch (mode_) {
    case Des::ECB:
        for (std::size_t i = 0; i + 8 <= in.size(); i += 8)
            DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in.data() + i)), reinterpret_cast<DES_cblock*>(out.data() + i), &ks_, enc);
        break;
    case Des::CBC: DES_ncbc_encrypt(in.data(), out.data(), n, &ks_, &iv_, enc); break;
    case Des::CFB: DES_cfb64_encrypt(in.data(), out.data(), n, &ks_, &iv_, &num, enc); break;
    case Des::OFB: DES_ofb64_encrypt(in.data(), out.data(), n, &ks_, &iv_, &num); break;
    }
    return out;
}

Des::TBlock OpenSsl::Register() const {
    Des::TBlock r;
    std::copy(iv_, iv_ + 8, r.begin());
    return r;
}

void Prepare(Des::TDES& des, Des::TCipherMode mode, Des::TStringMode string_mode) {
    des.InitialiseByte(kKey, 8);
    des.SetCipherMode(mode);
    des.SetStringMode(string_mode);
    des.LoadIVByte(kIV, 8);
}

}  // namespace FrontEndTest
