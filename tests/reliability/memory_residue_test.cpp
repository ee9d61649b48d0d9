// SPDX-License-Identifier: MIT
// What the library leaves behind in the process's memory: after a call returns, after Burn, after
// the object is destroyed and freed, no copy of a key, a subkey or a plaintext may remain in any
// writable mapping (dead stack, freed heap included). The whole memory is read through
// /proc/self/mem and searched. The secrets and the search's own buffer live in one mapping of
// their own, which the search skips; every copy the test itself makes elsewhere is wiped first,
// and made one byte at a time through general registers: a vector register that held a secret is
// saved into the stack by the next lazily bound call of any library (the dynamic linker's resolver
// saves the whole vector state), and would be found as if the library had left it.
//
// Linked against the shared library as applications link it (its binding at load is part of what
// is checked), and run once per engine path (DES_ENGINE).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "des/des.h"
#include "des/engine_path.h"
#include "tests/reliability/memory_search.h"
#include "tests/tdes_inspector.h"

namespace {

using namespace Des;
using namespace MemorySearch;

class MemoryResidue : public testing::TestWithParam<TCipherMode> {
protected:
    void SetUp() override {
        if (EngineRequestOutcome() == EngineRequest::Unavailable) GTEST_SKIP() << "this CPU lacks the engine path named";
        ASSERT_TRUE(arena_.Ok());
        key_ = arena_.Take(8);
        FillSecret(key_, 8, 0x9E3779B97F4A7C15u);
        iv_ = arena_.Take(8);
        FillSecret(iv_, 8, 0xD1B54A32D192ED03u);
    }
    std::unique_ptr<TDES> Keyed() {
        auto des = std::make_unique<TDES>();
        des->SetCipherMode(GetParam());
        EXPECT_EQ(des->InitialiseByte({key_, 8}, 8), OK);
        des->LoadIVByte({iv_, 8}, 8);
        return des;
    }
    // Needles of 32 bytes from `bytes`, one every `step`.
    static void AddPieces(std::vector<Needle>& needles, const std::uint8_t* bytes, std::size_t n, std::size_t step,
                          const std::string& what) {
        for (std::size_t at = 0; at + 32 <= n; at += step)
            needles.push_back({bytes + at, 32, what + " bytes " + std::to_string(at) + "..+32"});
        needles.push_back({bytes + n - 32, 32, what + " bytes " + std::to_string(n - 32) + "..+32"});
    }
    Arena arena_;
    std::uint8_t* key_ = nullptr;
    std::uint8_t* iv_ = nullptr;
};

TEST_P(MemoryResidue, NoKeyOrSubkeyAfterKeyLoadingAndBurn) {
    // The subkeys in the engine's form (each gives 48 of the key's 56 bits), copied into the arena.
    std::uint8_t* subkeys = arena_.Take(16 * 8);
    std::unique_ptr<TDES> des;
    Deep([&] {
        des = Keyed();
        CopySecret(subkeys, TDESInspector(*des).Schedule().encrypt.data(), 16 * 8);
        // The bulk path too: bitsliced engines build a schedule of their own on their first run.
        auto buffer = des->Buffer();
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0x5A});
        EXPECT_EQ(des->EncryptBuffer(TDES::ChunkSize), OK);
        des->Burn();
    });
    std::vector<Needle> needles{{key_, 8, "the key"}};
    for (int n = 0; n < 16; ++n) needles.push_back({subkeys + 8 * n, 8, "subkey K" + std::to_string(n + 1)});
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{}) << "after Burn";
    Deep([&] { des.reset(); });
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{}) << "after delete";
}

// While the object lives, its schedule is in the object only: built inside the arena, the object
// is not searched, and any other copy (the key schedule's frames) is a leak.
TEST_P(MemoryResidue, NoCopyOfTheScheduleOutsideTheObjectAfterKeyLoading) {
    std::uint8_t* subkeys = arena_.Take(16 * 8);
    auto* des = new (arena_.Take(sizeof(TDES))) TDES(nullptr);
    Deep([&] {
        des->SetCipherMode(GetParam());
        EXPECT_EQ(des->InitialiseByte({key_, 8}, 8), OK);
        CopySecret(subkeys, TDESInspector(*des).Schedule().encrypt.data(), 16 * 8);
    });
    std::vector<Needle> needles{{key_, 8, "the key"}};
    for (int n = 0; n < 16; ++n) needles.push_back({subkeys + 8 * n, 8, "subkey K" + std::to_string(n + 1)});
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{});
    des->~TDES();
}

TEST_P(MemoryResidue, NoPlaintextAfterTheStringFrontEnd) {
    constexpr std::size_t kSize = 40000;  // more than one chunk of the string front-end
    std::uint8_t* plain = arena_.Take(kSize);
    FillSecret(plain, kSize, 0x2545F4914F6CDD1Du);
    std::vector<Needle> needles;
    AddPieces(needles, plain, kSize, 997, "the plaintext");
    for (const TStringMode string_mode : {smNormal, smEncode}) {
        Deep([&] {
            auto des = Keyed();
            des->SetStringMode(string_mode);
            std::string in(kSize, '\0'), cipher, again;
            CopySecret(reinterpret_cast<std::uint8_t*>(in.data()), plain, kSize);
            EXPECT_EQ(des->EncryptString(in, cipher), OK);
            WipeString(in);
            des->LoadIVByte({iv_, 8}, 8);
            EXPECT_EQ(des->DecryptString(cipher, again), OK);
            EXPECT_TRUE(again.size() == kSize && SameSecret(again.data(), plain, kSize));
            WipeString(again);
        });
        EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{}) << "string mode " << string_mode;
    }
}

TEST_P(MemoryResidue, NoPlaintextAfterTheWorkBufferOnceTheObjectIsGone) {
    std::uint8_t* plain = arena_.Take(TDES::ChunkSize);
    FillSecret(plain, TDES::ChunkSize, 0x94D049BB133111EBu);
    std::vector<Needle> needles;
    AddPieces(needles, plain, TDES::ChunkSize, 509, "the plaintext");
    Deep([&] {
        auto des = Keyed();
        auto buffer = des->Buffer();
        CopySecret(buffer.data(), plain, TDES::ChunkSize);
        EXPECT_EQ(des->EncryptBuffer(TDES::ChunkSize), OK);
        des->LoadIVByte({iv_, 8}, 8);
        EXPECT_EQ(des->DecryptBuffer(TDES::ChunkSize), OK);  // the plaintext is in the buffer again
        EXPECT_TRUE(SameSecret(buffer.data(), plain, TDES::ChunkSize));
    });
    EXPECT_EQ(FindInMemory(arena_, needles), std::vector<std::string>{});
}

// The search itself: a copy left in freed heap memory and one in dead stack are both found.
[[gnu::noinline]] void LeaveOnTheStack(const std::uint8_t* secret) {
    std::uint8_t copy[32];
    std::memcpy(copy, secret, 32);
    asm volatile("" : : "r"(copy) : "memory");
}

TEST(MemoryResidueSearch, FindsCopiesInFreedHeapAndDeadStack) {
    Arena arena;
    ASSERT_TRUE(arena.Ok());
    std::uint8_t* heap_secret = arena.Take(32);
    std::uint8_t* stack_secret = arena.Take(32);
    FillSecret(heap_secret, 32, 11);
    FillSecret(stack_secret, 32, 12);
    const std::vector<Needle> needles{{heap_secret, 32, "heap"}, {stack_secret, 32, "stack"}};
    EXPECT_EQ(FindInMemory(arena, needles), std::vector<std::string>{});
    // Near the end of a large block, where the allocator's own later use of it starts last.
    auto* block = new std::uint8_t[100000];
    std::memcpy(block + 99000, heap_secret, 32);
    asm volatile("" : : "r"(block) : "memory");
    delete[] block;
    Deep([&] { LeaveOnTheStack(stack_secret); });
    const auto found = FindInMemory(arena, needles);
    const auto has = [&](const std::string& what) {
        return std::any_of(found.begin(), found.end(), [&](const std::string& f) { return f.rfind(what, 0) == 0; });
    };
    EXPECT_TRUE(has("heap at")) << testing::PrintToString(found);
    EXPECT_TRUE(has("stack at")) << testing::PrintToString(found);
}

std::string ModeName(const testing::TestParamInfo<TCipherMode>& mode) {
    const char* names[] = {"CBC", "ECB", "CFB", "OFB"};
    return names[static_cast<int>(mode.param)];
}

INSTANTIATE_TEST_SUITE_P(Modes, MemoryResidue, testing::Values(ECB, CBC, CFB, OFB), ModeName);

}  // namespace
