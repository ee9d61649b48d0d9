// SPDX-License-Identifier: MIT
// The layout of TDES is part of the shared library's ABI: applications allocate the component and
// compile its inline members against the header they were built with. This records the size and
// alignment of each ABI version, so that a layout change without a new VARO_DES_ABI_VERSION
// (CMakeLists.txt) fails here instead of in an application linked against the old library.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "des/des.h"

namespace {

struct Layout {
    int abi_version;
    const char* target;
    std::size_t tdes_size;
    std::size_t tdes_alignment;
    std::size_t component_size;  // the Vcl base, whose layout TDES carries
};

// One row per released ABI version and 64-bit target the suite runs on (natively, or cross-built
// under qemu-user). When TDES or TComponent changes its layout, bump VARO_DES_ABI_VERSION and add
// the rows; never edit an old one.
constexpr Layout Layouts[] = {
    {1, "x86-64", 11744, 8, 136},
    {1, "aarch64", 11744, 8, 136},
};

#if defined(__x86_64__)
constexpr const char* Target = "x86-64";
#elif defined(__aarch64__)
constexpr const char* Target = "aarch64";
#elif defined(__s390x__)
constexpr const char* Target = "s390x";
#else
constexpr const char* Target = nullptr;
#endif

TEST(AbiLayout, TheLayoutIsThatOfTheAbiVersion) {
    if (Target == nullptr) GTEST_SKIP() << "no layouts are recorded for this target";
    const Layout* current = nullptr;
    for (const Layout& layout : Layouts)
        if (layout.abi_version == VARO_DES_ABI_VERSION && std::string_view(layout.target) == Target) current = &layout;
    ASSERT_NE(current, nullptr) << "no layout recorded for ABI version " << VARO_DES_ABI_VERSION << " on " << Target;
    EXPECT_EQ(sizeof(Des::TDES), current->tdes_size) << "TDES changed its layout: bump VARO_DES_ABI_VERSION";
    EXPECT_EQ(alignof(Des::TDES), current->tdes_alignment) << "TDES changed its layout: bump VARO_DES_ABI_VERSION";
    EXPECT_EQ(sizeof(Vcl::TComponent), current->component_size)
        << "TComponent changed its layout: bump VARO_DES_ABI_VERSION";
}

}  // namespace
