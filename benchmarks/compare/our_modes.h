// SPDX-License-Identifier: MIT
// The comparison's modes as the component's and the cipher core's.
#pragma once

#include "benchmarks/compare/implementation.h"
#include "des/core/cipher_core.h"
#include "des/des.h"

namespace Compare {

// The component has no CFB-8 (it maps to CBC here, and is never asked for).
constexpr Des::TCipherMode ToDes(Mode mode) {
    constexpr Des::TCipherMode modes[] = {Des::ECB, Des::CBC, Des::CFB, Des::OFB, Des::CBC};
    return modes[static_cast<int>(mode)];
}

constexpr Des::core::Mode ToCore(Mode mode) {
    constexpr Des::core::Mode modes[] = {Des::core::Mode::Ecb, Des::core::Mode::Cbc, Des::core::Mode::Cfb64,
                                         Des::core::Mode::Ofb, Des::core::Mode::Cfb8};
    return modes[static_cast<int>(mode)];
}

}  // namespace Compare
