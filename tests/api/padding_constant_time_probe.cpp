// SPDX-License-Identifier: MIT
// Run under valgrind's memcheck by the constant-time test of the cipher API: the block each
// padding check reads is marked undefined, and memcheck counts every conditional jump and every
// address that depends on it. Covers every padding's check on valid and invalid blocks, the copy
// of the data bytes of the last block, and the comparison of MACs.
//
//   padding_constant_time_probe clean|flagged
//
// "clean": the library's checks must give no report. "flagged": a check written with an early
// exit (as the obvious loop is) must give at least one, which shows that the probe detects.
// Exit 0 when the verdict is the one expected, 1 otherwise, 77 (skip) when not under valgrind.
#include <valgrind/memcheck.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "des/core/constant_time.h"
#include "des/core/padding.h"

namespace {

using Block = std::array<std::uint8_t, 8>;

// Blocks of every padding at every count, and broken ones.
std::vector<Block> Samples() {
    std::vector<Block> blocks;
    for (std::size_t used = 0; used < 8; ++used)
        for (Des::Padding p : {Des::Padding::Pkcs7, Des::Padding::X923, Des::Padding::Iso7816, Des::Padding::Zero,
                               Des::Padding::Space, Des::Padding::Mcrypt}) {
            Block b{};
            for (std::size_t i = 0; i < used; ++i) b[i] = static_cast<std::uint8_t>(0x31 + i);
            if (used > 0 || p != Des::Padding::Zero) (void)Des::PadFinalBlock(p, b, used);
            blocks.push_back(b);
            b[used / 2] ^= 0x10;  // broken
            blocks.push_back(b);
        }
    blocks.push_back(Block{});
    blocks.push_back(Block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    return blocks;
}

// The obvious check, for the control: stops at the first wrong byte.
bool NaivePkcs7(const Block& b) {
    const unsigned p = b[7];
    if (p == 0 || p > 8) return false;
    for (std::size_t i = 8 - p; i < 8; ++i)
        if (b[i] != p) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s clean|flagged\n", argv[0]);
        return 2;
    }
    const std::string_view expect = argv[1];
    if (!RUNNING_ON_VALGRIND) {
        std::printf("not under valgrind: skipped\n");
        return 77;
    }
    std::size_t rows = 0;
    const Des::api::PaddingRow* table = Des::api::PaddingRows(rows);
    std::uint64_t sink = 0;
    const long before = VALGRIND_COUNT_ERRORS;
    for (Block b : Samples()) {
        VALGRIND_MAKE_MEM_UNDEFINED(b.data(), b.size());
        if (expect == "flagged") {
            bool ok = NaivePkcs7(b);
            VALGRIND_MAKE_MEM_DEFINED(&ok, sizeof ok);
            sink += ok;
            continue;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            Des::api::PaddingCheck c = table[r].check(b.data());
            Block out{};
            Des::api::CopyFirstBytes(out.data(), b.data(), c.data);
            bool same = Des::api::EqualBytes(out.data(), b.data(), 8);
            VALGRIND_MAKE_MEM_DEFINED(&c, sizeof c);
            VALGRIND_MAKE_MEM_DEFINED(out.data(), out.size());
            VALGRIND_MAKE_MEM_DEFINED(&same, sizeof same);
            sink += c.data + (c.ok & 1) + out[0] + same;
        }
    }
    const long reports = VALGRIND_COUNT_ERRORS - before;
    std::printf("%ld memcheck reports on secret-dependent branches or addresses (%llu)\n", reports,
                static_cast<unsigned long long>(sink));
    const bool ok = expect == "clean" ? reports == 0 : reports > 0;
    return ok ? 0 : 1;
}
