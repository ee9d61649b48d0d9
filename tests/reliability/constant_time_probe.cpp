// SPDX-License-Identifier: MIT
// Run under valgrind's memcheck by the constant-time test: the key and the data are marked
// undefined, one engine path runs ECB on whole batches through the work buffer (key loading, the
// mode layer and the engine, both directions), and memcheck counts every conditional jump and
// every memory address that depends on them.
//
//   constant_time_probe PATH clean|flagged
//
// PATH is an engine path (scalar, bitslice64, avx2, avx512, neon). Exit 0 when memcheck's verdict is
// the one expected: "clean" (no report) or "flagged" (at least one, which shows that the probe
// detects a table-driven path); 1 otherwise; 77 (skip) when not under valgrind or when this CPU
// lacks the path.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "des/des.h"
#include "des/engine/engine_select.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PATH clean|flagged\n", argv[0]);
        return 2;
    }
    const std::string_view expect = argv[2];
    if (!RUNNING_ON_VALGRIND) {
        std::printf("not under valgrind: skipped\n");
        return 77;
    }
    Des::detail::EnginePath path{};
    if (!Des::detail::ParseEnginePath(argv[1], path) || !Des::detail::ForceEnginePath(path)) {
        std::printf("engine path %s not available here: skipped\n", argv[1]);
        return 77;
    }

    Des::TDES des;
    des.SetCipherMode(Des::ECB);
    std::uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    constexpr int kCount = Des::TDES::ChunkSize;  // 512 blocks: whole batches on every engine
    auto buffer = des.Buffer();
    for (int i = 0; i < kCount; ++i) buffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    VALGRIND_MAKE_MEM_UNDEFINED(key, sizeof key);
    VALGRIND_MAKE_MEM_UNDEFINED(buffer.data(), kCount);

    const long before = VALGRIND_COUNT_ERRORS;
    int results = des.InitialiseByte(key, 8);
    results |= des.EncryptBuffer(kCount);
    results |= des.DecryptBuffer(kCount);
    const long reports = VALGRIND_COUNT_ERRORS - before;

    VALGRIND_MAKE_MEM_DEFINED(buffer.data(), kCount);
    if (results != Des::OK) {
        std::printf("unexpected result code\n");
        return 1;
    }
    std::printf("%s: %ld memcheck reports on secret-dependent branches or addresses\n", argv[1], reports);
    const bool ok = expect == "clean" ? reports == 0 : reports > 0;
    return ok ? 0 : 1;
}
