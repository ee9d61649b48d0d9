// SPDX-License-Identifier: MIT
// The four cipher modes with their names, from the component's own type information.
#pragma once

#include <string>

#include "des/component/register.h"
#include "des/des.h"

namespace DesBench {

// Calls fn(mode, name) for every TCipherMode, in ordinal order.
template <class Fn>
void ForEachCipherMode(Fn fn) {
    const Vcl::TEnumInfo& info = Des::TCipherModeInfo;
    for (int ordinal = info.MinValue; ordinal <= info.MaxValue; ++ordinal)
        fn(static_cast<Des::TCipherMode>(ordinal), std::string(info.NameOf(ordinal)));
}

}  // namespace DesBench
