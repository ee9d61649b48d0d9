// What each package exports, and that velpak35 gives velpak40's results for the same inputs.
// Both packages are loaded side by side with dlopen; this test links neither of them nor either
// runtime, and reaches TDES only through the packages' exports.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "package_symbols.h"
#include "vcl/component.h"
#include "vcl/typinfo.h"

namespace {

using TSymbols = std::map<std::string, std::string>;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool HasSymbol(const TSymbols& symbols, const std::string& prefix) {
    for (const auto& entry : symbols)
        if (StartsWith(entry.first, prefix)) return true;
    return false;
}

TEST(PackageExports, OnlyTheEntryPointsAndTheUnit) {
    for (const char* file : {VELPAK40_FILE, VELPAK35_FILE}) {
        SCOPED_TRACE(file);
        const TSymbols symbols = PackageTest::ExportedSymbols(file);
        for (const auto& [name, mangled] : symbols) {
            const bool entry = name == "Initialize" || name == "Finalize" || name == "PackageResources" ||
                               name == "GetPackageInfoTable";
            const bool unit = StartsWith(name, "Des::") || StartsWith(name, "typeinfo for Des::") ||
                              StartsWith(name, "typeinfo name for Des::") || StartsWith(name, "vtable for Des::");
            EXPECT_TRUE(entry || unit) << name;
            EXPECT_FALSE(StartsWith(name, "Des::detail::")) << name;
        }
        for (const char* wanted : {"Initialize", "Finalize", "PackageResources", "Des::Register()", "Des::TDESInfo",
                                   "Des::TCipherModeInfo", "Des::TStringModeInfo", "typeinfo for Des::TDES",
                                   "vtable for Des::TDES", "Des::TDES::InitialiseString(", "Des::TDES::EncryptBlock(",
                                   "Des::TDES::CBCMACString(", "Des::TDES::Burn()", "Des::TDES::GetVersion"})
            EXPECT_TRUE(HasSymbol(symbols, wanted)) << wanted;
    }
}

TEST(PackageExports, Velpak35AddsTheTablesAndLacksStreams) {
    const TSymbols v40 = PackageTest::ExportedSymbols(VELPAK40_FILE);
    const TSymbols v35 = PackageTest::ExportedSymbols(VELPAK35_FILE);
    EXPECT_TRUE(v40.count("GetPackageInfoTable"));
    EXPECT_FALSE(v35.count("GetPackageInfoTable"));
    for (const char* table : {"Des::IP", "Des::IP_INV", "Des::E", "Des::P", "Des::PC1", "Des::PC2", "Des::SHIFTS", "Des::SBOX"}) {
        EXPECT_TRUE(v35.count(table)) << table;
        EXPECT_FALSE(v40.count(table)) << table;
    }
    for (const auto& entry : v35) EXPECT_EQ(entry.first.find("Stream"), std::string::npos) << entry.first;
}

TEST(PackageExports, RuntimesExportOnlyTheFramework) {
    for (const char* file : {VCL40_FILE, VCL35_FILE}) {
        SCOPED_TRACE(file);
        for (const auto& [name, mangled] : PackageTest::ExportedSymbols(file))
            EXPECT_TRUE(StartsWith(name, "Vcl::") || StartsWith(name, "typeinfo for Vcl::") ||
                        StartsWith(name, "typeinfo name for Vcl::") || StartsWith(name, "vtable for Vcl::"))
                << name;
    }
}

// TDES as reached through one package's exports.
class TDESApi {
public:
    using TBlock = std::array<std::uint8_t, 8>;
    using TComp = Vcl::TComponent;

    explicit TDESApi(const char* file)
        : FModule(dlopen(file, RTLD_NOW | RTLD_LOCAL), &dlclose), FSymbols(PackageTest::ExportedSymbols(file)) {
        if (!FModule) throw std::runtime_error(dlerror());
        FInfo = static_cast<const Vcl::TClassInfo*>(dlsym(FModule.get(), "_ZN3Des8TDESInfoE"));
        InitialiseString = Fn<int(TComp*, const std::string&)>("Des::TDES::InitialiseString(");
        InitialiseByte = Fn<int(TComp*, std::span<const std::uint8_t>, int)>("Des::TDES::InitialiseByte(");
        LoadIVString = Fn<void(TComp*, const std::string&)>("Des::TDES::LoadIVString(");
        LoadIVByte = Fn<void(TComp*, std::span<const std::uint8_t>, int)>("Des::TDES::LoadIVByte(");
        EncryptBlock = Fn<int(TComp*, const TBlock&, TBlock&)>("Des::TDES::EncryptBlock(");
        DecryptBlock = Fn<int(TComp*, const TBlock&, TBlock&)>("Des::TDES::DecryptBlock(");
        CBCMACBlock = Fn<int(const TComp*, TBlock&)>("Des::TDES::CBCMACBlock(");
        CBCMACString = Fn<int(const TComp*, std::string&)>("Des::TDES::CBCMACString(");
        Burn = Fn<void(TComp*)>("Des::TDES::Burn(");
        GetVersion = Fn<std::string(const TComp*)>("Des::TDES::GetVersion");
    }

    std::unique_ptr<TComp> New() const { return std::unique_ptr<TComp>(FInfo->Create(nullptr)); }
    // Sets an enumeration property through the package's type information.
    void Set(TComp& des, const char* property, int ordinal) const {
        for (const Vcl::TPropInfo& p : FInfo->OwnProperties)
            if (std::string_view(p.Name) == property) p.Set(des, std::int64_t{ordinal});
    }

    int (*InitialiseString)(TComp*, const std::string&);
    int (*InitialiseByte)(TComp*, std::span<const std::uint8_t>, int);
    void (*LoadIVString)(TComp*, const std::string&);
    void (*LoadIVByte)(TComp*, std::span<const std::uint8_t>, int);
    int (*EncryptBlock)(TComp*, const TBlock&, TBlock&);
    int (*DecryptBlock)(TComp*, const TBlock&, TBlock&);
    int (*CBCMACBlock)(const TComp*, TBlock&);
    int (*CBCMACString)(const TComp*, std::string&);
    void (*Burn)(TComp*);
    std::string (*GetVersion)(const TComp*);

private:
    template <class F>
    F* Fn(const char* prefix) const {
        return PackageTest::Function<F>(FModule.get(), FSymbols, prefix);
    }
    std::unique_ptr<void, int (*)(void*)> FModule;
    TSymbols FSymbols;
    const Vcl::TClassInfo* FInfo = nullptr;
};

std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

// Runs blocks through `des` both ways, writing every result code and output into a transcript.
std::string Blocks(const TDESApi& api, Vcl::TComponent* des, int count) {
    std::string log;
    TDESApi::TBlock block{'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
    for (int i = 0; i < count; ++i) {
        TDESApi::TBlock out{};
        log += std::to_string(api.EncryptBlock(des, block, out)) + ":" + Hex(out) + " ";
        block = out;
    }
    return log;
}

// One table of operations, each run through both packages; the transcripts must agree.
const std::pair<const char*, std::function<std::string(const TDESApi&)>> kOperations[] = {
    {"ECB blocks both ways",
     [](const TDESApi& api) {
         auto des = api.New();
         api.Set(*des, "CipherMode", 1);
         std::string log = std::to_string(api.InitialiseString(des.get(), "0123456789ABCDEF")) + " ";
         log += Blocks(api, des.get(), 3);
         TDESApi::TBlock in{1, 2, 3, 4, 5, 6, 7, 8}, out{};
         log += std::to_string(api.DecryptBlock(des.get(), in, out)) + ":" + Hex(out);
         return log;
     }},
    {"each chaining mode with an IV, and the CBC-MAC",
     [](const TDESApi& api) {
         std::string log;
         for (int mode : {0, 2, 3}) {
             auto des = api.New();
             api.Set(*des, "CipherMode", mode);
             api.InitialiseString(des.get(), "a longer key text folded onto eight bytes");
             api.LoadIVString(des.get(), "init vec");
             log += Blocks(api, des.get(), 4);
             std::string mac;
             log += std::to_string(api.CBCMACString(des.get(), mac)) + ":" + mac + " ";
         }
         return log;
     }},
    {"keys and IVs from bytes, with short, long and negative counts",
     [](const TDESApi& api) {
         const std::uint8_t bytes[] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1, 0x55, 0xAA};
         std::string log;
         for (int count : {-1, 0, 3, 8, 10, 99}) {
             auto des = api.New();
             log += std::to_string(api.InitialiseByte(des.get(), std::span<const std::uint8_t>(bytes), count)) + " ";
             api.LoadIVByte(des.get(), std::span<const std::uint8_t>(bytes), count);
             log += Blocks(api, des.get(), 2);
         }
         return log;
     }},
    {"result codes without key or IV, after Burn, and outside CBC",
     [](const TDESApi& api) {
         auto des = api.New();
         std::string log = Blocks(api, des.get(), 1);                          // no key
         log += std::to_string(api.InitialiseString(des.get(), "")) + " ";     // empty key
         api.InitialiseString(des.get(), "key");
         log += Blocks(api, des.get(), 1);                                     // no IV
         TDESApi::TBlock mac{9};
         log += std::to_string(api.CBCMACBlock(des.get(), mac)) + ":" + Hex(mac) + " ";
         api.Set(*des, "CipherMode", 3);
         log += std::to_string(api.CBCMACBlock(des.get(), mac)) + ":" + Hex(mac) + " ";
         api.LoadIVString(des.get(), "iv");
         log += Blocks(api, des.get(), 1);
         api.Burn(des.get());
         log += Blocks(api, des.get(), 1);
         return log + api.GetVersion(des.get());
     }},
};

TEST(PackageExports, Velpak35GivesVelpak40sResults) {
    const TDESApi v40(VELPAK40_FILE);
    const TDESApi v35(VELPAK35_FILE);
    for (const auto& [name, run] : kOperations) {
        SCOPED_TRACE(name);
        const std::string expected = run(v40);
        EXPECT_EQ(run(v35), expected);
        EXPECT_NE(expected.find("0:"), std::string::npos);  // something ran
    }
}

}  // namespace
