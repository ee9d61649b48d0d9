// SPDX-License-Identifier: MIT
// Wiping in the packages as hosts load them: velpak40 and velpak35 are opened with dlopen and a
// TDES is made by the package's own type information and driven through its exports (the
// optimised package code, not the static library). After Burn, and after the destructor has run
// on the object's memory (called without freeing it), no byte of the key schedule, the subkeys
// or the chaining state is left, and neither the key, the IV nor the last chaining value occurs
// anywhere in the object outside the work buffer (which Burn keeps, as documented).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "des/des.h"
#include "tests/packages/package_symbols.h"
#include "tests/reliability/secret_regions.h"
#include "tests/support.h"
#include "vcl/typinfo.h"

namespace {

using WipeSupport::AllZero;
using WipeSupport::Region;
using WipeSupport::SecretRegions;

using Des::TBlock;
using TComp = Vcl::TComponent;

const TBlock kKey{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
const TBlock kIV{0xA5, 0x5A, 0xC3, 0x3C, 0x0F, 0xF0, 0x69, 0x96};

// The exports this test drives, from one package.
struct Package {
    explicit Package(const char* file)
        : module(dlopen(file, RTLD_NOW | RTLD_LOCAL), &dlclose), symbols(PackageTest::ExportedSymbols(file)) {
        if (!module) throw std::runtime_error(dlerror());
        info = static_cast<const Vcl::TClassInfo*>(dlsym(module.get(), "_ZN3Des8TDESInfoE"));
        InitialiseByte = Fn<int(TComp*, std::span<const std::uint8_t>, int)>("Des::TDES::InitialiseByte(");
        LoadIVByte = Fn<void(TComp*, std::span<const std::uint8_t>, int)>("Des::TDES::LoadIVByte(");
        EncryptBlock = Fn<int(TComp*, const TBlock&, TBlock&)>("Des::TDES::EncryptBlock(");
        DecryptBlock = Fn<int(TComp*, const TBlock&, TBlock&)>("Des::TDES::DecryptBlock(");
        CBCMACBlock = Fn<int(const TComp*, TBlock&)>("Des::TDES::CBCMACBlock(");
        Burn = Fn<void(TComp*)>("Des::TDES::Burn(");
        const std::string buffer = "Des::TDES::EncryptBuffer(";
        if (symbols.count(buffer + "int const&)")) {
            auto* by_reference = Fn<int(TComp*, const int&)>(buffer.c_str());
            EncryptBuffer = [by_reference](TComp* des, int count) { return by_reference(des, count); };
        } else {
            EncryptBuffer = Fn<int(TComp*, int)>(buffer.c_str());
        }
    }
    template <class F>
    F* Fn(const char* prefix) const {
        return PackageTest::Function<F>(module.get(), symbols, prefix);
    }
    void SetMode(TComp& des, Des::TCipherMode mode) const {
        for (const Vcl::TPropInfo& p : info->OwnProperties)
            if (std::string_view(p.Name) == "CipherMode") p.Set(des, std::int64_t{mode});
    }

    std::unique_ptr<void, int (*)(void*)> module;
    std::map<std::string, std::string> symbols;
    const Vcl::TClassInfo* info = nullptr;
    int (*InitialiseByte)(TComp*, std::span<const std::uint8_t>, int);
    void (*LoadIVByte)(TComp*, std::span<const std::uint8_t>, int);
    int (*EncryptBlock)(TComp*, const TBlock&, TBlock&);
    int (*DecryptBlock)(TComp*, const TBlock&, TBlock&);
    int (*CBCMACBlock)(const TComp*, TBlock&);
    void (*Burn)(TComp*);
    std::function<int(TComp*, int)> EncryptBuffer;
};

// `needle` somewhere in the object outside the work buffer.
bool Holds(const std::uint8_t* object, const Region& buffer, const TBlock& needle) {
    auto found = [&](const std::uint8_t* from, const std::uint8_t* to) {
        return std::search(from, to, needle.begin(), needle.end()) != to;
    };
    return found(object, object + buffer.offset) || found(object + buffer.offset + buffer.size, object + sizeof(Des::TDES));
}

// Key, IV, a bitsliced ECB run (which builds the sliced subkeys) and blocks in every mode.
TBlock Use(const Package& p, TComp* des) {
    EXPECT_EQ(p.InitialiseByte(des, kKey, 8), Des::OK);
    p.LoadIVByte(des, kIV, 8);
    p.SetMode(*des, Des::ECB);
    auto buffer = static_cast<Des::TDES*>(des)->Buffer();
    std::fill_n(buffer.begin(), Des::TDES::ChunkSize, std::uint8_t{0x5C});
    EXPECT_EQ(p.EncryptBuffer(des, Des::TDES::ChunkSize), Des::OK);
    TBlock block{1, 2, 3, 4, 5, 6, 7, 8};
    for (const Des::TCipherMode mode : {Des::CFB, Des::OFB, Des::CBC}) {
        p.SetMode(*des, mode);
        EXPECT_EQ(p.EncryptBlock(des, block, block), Des::OK);
        EXPECT_EQ(p.DecryptBlock(des, block, block), Des::OK);
    }
    EXPECT_EQ(p.EncryptBlock(des, block, block), Des::OK);
    TBlock mac{};
    EXPECT_EQ(p.CBCMACBlock(des, mac), Des::OK);
    return mac;
}

TEST(PackageWipe, BurnAndDestructionLeaveNoSecret) {
    for (const char* file : {VELPAK40_FILE, VELPAK35_FILE}) {
        const Package p(file);
        for (const bool burn_first : {true, false}) {
            SCOPED_TRACE(std::string(file) + (burn_first ? ": Burn, then destruction" : ": destruction"));
            TComp* des = p.info->Create(nullptr);  // the package's own new TDES
            auto* object = reinterpret_cast<std::uint8_t*>(des);
            auto& as_des = *static_cast<Des::TDES*>(des);
            const std::vector<Region> regions = SecretRegions(as_des);
            const auto* buffer_field = as_des.Buffer().data();
            const Region buffer{static_cast<std::size_t>(buffer_field - object), Des::TDES::BufferSize};
            const TBlock mac = Use(p, des);
            ASSERT_FALSE(AllZero(object, regions));  // the fields held secrets before
            ASSERT_TRUE(Holds(object, buffer, mac));  // the chaining register holds it
            if (burn_first) {
                p.Burn(des);
                EXPECT_TRUE(AllZero(object, regions));
            }
            des->~TComp();  // the package's destructor, through the vtable; the memory stays ours
            EXPECT_TRUE(AllZero(object, regions));
            EXPECT_FALSE(Holds(object, buffer, mac));
            EXPECT_FALSE(Holds(object, buffer, kIV));
            EXPECT_FALSE(Holds(object, buffer, kKey));
            ::operator delete(des);
        }
    }
}

}  // namespace
