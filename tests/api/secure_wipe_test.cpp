// SPDX-License-Identifier: MIT
// The public wipes (des/secure_wipe.h): SecureWipe zeroes exactly the bytes of its view, from each
// kind of holder; ClearVectorRegisters leaves no pattern in the vector registers a call may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "des/secure_wipe.h"

namespace {

TEST(SecureWipe, ZeroesExactlyTheBytesOfItsView) {
    std::array<std::uint8_t, 24> array;
    array.fill(0xA5);
    Des::SecureWipe(array);
    EXPECT_TRUE(std::all_of(array.begin(), array.end(), [](std::uint8_t b) { return b == 0; }));

    std::vector<std::uint8_t> vector(4097, 0x5A);
    Des::SecureWipe(vector);
    EXPECT_EQ(std::count(vector.begin(), vector.end(), 0), 4097);

    std::string text = "a passphrase";
    Des::SecureWipe(text);
    EXPECT_EQ(text, std::string(12, '\0'));

    // A part of a buffer: the bytes on either side stay as they were.
    for (const auto& [at, size] : {std::pair{0, 1}, std::pair{3, 5}, std::pair{1, 30}, std::pair{31, 1}}) {
        std::array<char, 32> buffer;
        buffer.fill('x');
        Des::SecureWipe({buffer.data() + at, static_cast<std::size_t>(size)});
        for (int i = 0; i < 32; ++i) EXPECT_EQ(buffer[i], i >= at && i < at + size ? '\0' : 'x') << at << "+" << size << ": " << i;
    }
    Des::SecureWipe({});  // an empty view writes nothing
}

#if defined(__x86_64__)
// A pattern in xmm0 (an argument register) and xmm15 (the last that SSE2 has), the call, and the
// registers read back: nothing between them uses either.
TEST(ClearVectorRegisters, LeavesNoPatternInThem) {
    alignas(16) const std::uint8_t pattern[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    alignas(16) std::uint8_t first[16], last[16];
    asm volatile("movdqa %0, %%xmm0\n\tmovdqa %0, %%xmm15" : : "m"(pattern) : "xmm0", "xmm15");
    Des::ClearVectorRegisters();
    asm volatile("movdqa %%xmm0, %0\n\tmovdqa %%xmm15, %1" : "=m"(first), "=m"(last));
    EXPECT_TRUE(std::all_of(std::begin(first), std::end(first), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(last), std::end(last), [](std::uint8_t b) { return b == 0; }));
}
#endif

}  // namespace
