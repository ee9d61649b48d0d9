// SPDX-License-Identifier: MIT
// The component's fields against the bit-by-bit reference model: every field the model keeps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/reference_model.h"
#include "tests/support.h"

namespace TestSupport {

inline RefModel::Mode ModelMode(Des::TCipherMode m) {
    switch (m) {
    case Des::CBC: return RefModel::Mode::CBC;
    case Des::ECB: return RefModel::Mode::ECB;
    case Des::CFB: return RefModel::Mode::CFB;
    case Des::OFB: return RefModel::Mode::OFB;
    }
    return RefModel::Mode::CBC;
}

template <class A, class B>
bool Same(const A& a, const B& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

inline void ExpectSameState(Des::TDES& des, const RefModel::Model& m) {
    Des::TDESInspector s{des};
    EXPECT_EQ(s.KeySet(), m.key_set);
    EXPECT_EQ(s.IVSet(), m.iv_set);
    EXPECT_TRUE(Same(s.IV(), m.iv)) << "FIV";
    EXPECT_TRUE(Same(s.SaveBlock(), m.save_block)) << "FSaveBlock";
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(Same(s.SubKeys()[n], m.subkeys[n])) << "FSubKeys[" << n + 1 << "]";
    EXPECT_TRUE(Same(s.C(), m.c)) << "FC";
    EXPECT_TRUE(Same(s.D(), m.d)) << "FD";
    EXPECT_TRUE(Same(s.InBits(), m.in_bits)) << "FInBits";
    EXPECT_TRUE(Same(s.OutBits(), m.out_bits)) << "FOutBits";
    EXPECT_TRUE(Same(s.L(), m.l)) << "FL";
    EXPECT_TRUE(Same(s.R(), m.r)) << "FR";
    EXPECT_TRUE(Same(s.RoundOut(), m.round_out)) << "FRoundOut";
    EXPECT_TRUE(Same(s.Block(), m.block)) << "FBlock";
}

}  // namespace TestSupport
