// The comparison's modes as the component's.
#pragma once

#include "benchmarks/compare/implementation.h"
#include "des/des.h"

namespace Compare {

constexpr Des::TCipherMode ToDes(Mode mode) {
    constexpr Des::TCipherMode modes[] = {Des::ECB, Des::CBC, Des::CFB, Des::OFB};
    return modes[static_cast<int>(mode)];
}

}  // namespace Compare
