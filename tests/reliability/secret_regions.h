// SPDX-License-Identifier: MIT
// Where the secret fields of a TDES lie inside the object, to inspect its bytes after Burn or
// after destruction.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support.h"

namespace WipeSupport {

struct Region {
    std::size_t offset, size;
};

inline std::vector<Region> SecretRegions(Des::TDES& des) {
    Des::TDESInspector s(des);
    const auto* base = reinterpret_cast<const std::uint8_t*>(&des);
    auto region = [base](const auto& field) {
        return Region{static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(&field) - base), sizeof field};
    };
    return {region(s.IV()),     region(s.SaveBlock()), region(s.SubKeys()), region(s.C()),     region(s.D()),
            region(s.InBits()), region(s.OutBits()),   region(s.L()),       region(s.R()),     region(s.RoundOut()),
            region(s.Block()),  region(s.Schedule())};
}

inline bool AllZero(const std::uint8_t* object, const std::vector<Region>& regions) {
    for (const Region& r : regions)
        if (std::any_of(object + r.offset, object + r.offset + r.size, [](std::uint8_t b) { return b != 0; })) return false;
    return true;
}

}  // namespace WipeSupport
