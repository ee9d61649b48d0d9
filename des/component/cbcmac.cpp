// SPDX-License-Identifier: MIT
// The CBC-MAC: the chaining register read in CBC mode.
#include "des/des.h"
#include "vcl/sysutils.h"

namespace Des {

int TDES::CBCMACBlock(TBlock& mac) const {
    mac.fill(0);
    if (FCipherMode != CBC) return NOT_CBC_MODE;
    if (!FKeySet) return KEY_NOT_SET;
    if (!FIVSet) return IV_NOT_SET;
    mac = FIV;
    return OK;
}

int TDES::CBCMACString(std::string& mac) const {
    TBlock block;
    const int result = CBCMACBlock(block);
    mac.clear();
    for (const std::uint8_t byte : block) mac += Vcl::IntToHex(byte, 2);
    return result;
}

}  // namespace Des
