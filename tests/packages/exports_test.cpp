// SPDX-License-Identifier: MIT
// What each package exports, and that velpak35 gives velpak40's results for the same inputs.
// Both packages are loaded side by side with dlopen; this test links neither of them nor either
// runtime, and reaches TDES only through the packages' exports.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "des/des.h"
#include "des/engine/tables.h"
#include "package_symbols.h"
#include "tests/frontends/temp_files.h"
#include "vcl/component.h"
#include "vcl/stream.h"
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
        // The class, its type information, Register and every public method but the streams'.
        for (const char* wanted :
             {"Initialize", "Finalize", "PackageResources", "Des::Register()", "Des::TDESInfo", "Des::TCipherModeInfo",
              "Des::TStringModeInfo", "typeinfo for Des::TDES", "vtable for Des::TDES", "Des::TDES::~TDES()",
              "Des::TDES::InitialiseString(", "Des::TDES::InitialiseByte(", "Des::TDES::LoadIVString(",
              "Des::TDES::LoadIVByte(", "Des::TDES::EncryptBlock(", "Des::TDES::DecryptBlock(",
              "Des::TDES::CBCMACBlock(", "Des::TDES::CBCMACString(", "Des::TDES::EncryptBuffer(",
              "Des::TDES::DecryptBuffer(", "Des::TDES::EncryptString(", "Des::TDES::DecryptString(",
              "Des::TDES::EncodeString(", "Des::TDES::DecodeString(", "Des::TDES::EncryptFile(",
              "Des::TDES::DecryptFile(", "Des::TDES::Burn()", "Des::TDES::GetVersion"})
            EXPECT_TRUE(HasSymbol(symbols, wanted)) << wanted;
    }
}

TEST(PackageExports, WhatTellsThePackagesApart) {
    const TSymbols v40 = PackageTest::ExportedSymbols(VELPAK40_FILE);
    const TSymbols v35 = PackageTest::ExportedSymbols(VELPAK35_FILE);
    EXPECT_TRUE(v40.count("GetPackageInfoTable"));
    EXPECT_FALSE(v35.count("GetPackageInfoTable"));
    // Streams in velpak40 only.
    for (const char* stream : {"Des::TDES::EncryptStream(Vcl::TStream&, Vcl::TStream&)",
                               "Des::TDES::DecryptStream(Vcl::TStream&, Vcl::TStream&)"})
        EXPECT_TRUE(v40.count(stream)) << stream;
    for (const auto& entry : v35) EXPECT_EQ(entry.first.find("Stream"), std::string::npos) << entry.first;
    // The buffer count: by value in velpak40, by reference in velpak35.
    for (const char* op : {"Des::TDES::EncryptBuffer", "Des::TDES::DecryptBuffer"}) {
        EXPECT_TRUE(v40.count(op + std::string("(int)"))) << op;
        EXPECT_FALSE(v40.count(op + std::string("(int const&)"))) << op;
        EXPECT_TRUE(v35.count(op + std::string("(int const&)"))) << op;
        EXPECT_FALSE(v35.count(op + std::string("(int)"))) << op;
    }
    // The constant tables and CharToSixBits in velpak35 only.
    for (const char* extra : {"Des::IP", "Des::IP_INV", "Des::E", "Des::P", "Des::PC1", "Des::PC2", "Des::SHIFTS",
                              "Des::SBOX", "Des::SixBitAlphabet", "Des::CharToSixBits(char)"}) {
        EXPECT_TRUE(v35.count(extra)) << extra;
        EXPECT_FALSE(v40.count(extra)) << extra;
    }
}

// The tables velpak35 exports are the FIPS 46 tables and the XXencode alphabet, not empty copies.
TEST(PackageExports, Velpak35TablesHoldTheirValues) {
    const std::unique_ptr<void, int (*)(void*)> module(dlopen(VELPAK35_FILE, RTLD_NOW | RTLD_LOCAL), &dlclose);
    ASSERT_TRUE(module) << dlerror();
    const auto symbols = PackageTest::ExportedSymbols(VELPAK35_FILE);
    const auto same = [&](const char* name, const auto& table) {
        const void* exported = dlsym(module.get(), symbols.at(name).c_str());
        return exported != nullptr && std::memcmp(exported, table.data(), sizeof table) == 0;
    };
    EXPECT_TRUE(same("Des::IP", Des::IP));
    EXPECT_TRUE(same("Des::IP_INV", Des::IP_INV));
    EXPECT_TRUE(same("Des::E", Des::E));
    EXPECT_TRUE(same("Des::P", Des::P));
    EXPECT_TRUE(same("Des::PC1", Des::PC1));
    EXPECT_TRUE(same("Des::PC2", Des::PC2));
    EXPECT_TRUE(same("Des::SHIFTS", Des::SHIFTS));
    EXPECT_TRUE(same("Des::SBOX", Des::SBOX));
    // Spot values from FIPS 46, so a wrong header would not pass by agreeing with itself.
    const auto* ip = static_cast<const std::uint8_t*>(dlsym(module.get(), symbols.at("Des::IP").c_str()));
    const auto* sbox = static_cast<const std::uint8_t*>(dlsym(module.get(), symbols.at("Des::SBOX").c_str()));
    ASSERT_TRUE(ip && sbox);
    EXPECT_EQ(ip[0], 58);
    EXPECT_EQ(ip[63], 7);
    EXPECT_EQ(sbox[0], 14);          // S1, row 0, column 0
    EXPECT_EQ(sbox[7 * 64 + 63], 11);  // S8, row 3, column 15

    const std::string xxencode = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const auto* alphabet = static_cast<const char*>(dlsym(module.get(), symbols.at("Des::SixBitAlphabet").c_str()));
    ASSERT_NE(alphabet, nullptr);
    EXPECT_EQ(std::string(alphabet, 64), xxencode);
    auto* to_six_bits = PackageTest::Function<std::uint8_t(char)>(module.get(), symbols, "Des::CharToSixBits(");
    for (std::size_t v = 0; v < 64; ++v) EXPECT_EQ(to_six_bits(xxencode[v]), v) << xxencode[v];
    for (char c : {'=', '~', ' ', '\0', '\xff'}) EXPECT_EQ(to_six_bits(c), 0) << int(c);
}

// Each package's symbols carry its own version, and its references to the framework ask for its
// own runtime's version: that is what binds them to the right runtime when both are loaded.
TEST(PackageExports, VersionScriptsTieEachPackageToItsRuntime) {
    const std::pair<const char*, const char*> families[] = {{VELPAK40_FILE, VCL40_FILE}, {VELPAK35_FILE, VCL35_FILE}};
    for (const auto& [package, runtime] : families) {
        SCOPED_TRACE(package);
        const std::string own = std::filesystem::path(package).stem().string();  // velpak40
        std::string version = own, runtime_version = "VCL" + own.substr(own.size() - 2);
        for (char& c : version) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const auto& [name, v] : PackageTest::SymbolVersions(package, true)) EXPECT_EQ(v, version) << name;
        for (const auto& [name, v] : PackageTest::SymbolVersions(runtime, true)) EXPECT_EQ(v, runtime_version) << name;
        int framework_references = 0;
        for (const auto& [name, v] : PackageTest::SymbolVersions(package, false))
            if (name.rfind("_ZN3Vcl", 0) == 0 || name.rfind("_ZNK3Vcl", 0) == 0 || name.rfind("_ZTIN3Vcl", 0) == 0 ||
                name.rfind("_ZTVN3Vcl", 0) == 0) {
                EXPECT_EQ(v, runtime_version) << name;
                ++framework_references;
            }
        EXPECT_GT(framework_references, 0);
    }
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

// TDES as reached through one package's exports. The work buffer is reached the way an
// application reaches it, through the inline Buffer() of des/des.h; file streams for the stream
// operations are made by the package's own runtime.
class TDESApi {
public:
    using TBlock = std::array<std::uint8_t, 8>;
    using TComp = Vcl::TComponent;

    TDESApi(const char* file, const char* runtime_file)
        : FModule(dlopen(file, RTLD_NOW | RTLD_LOCAL), &dlclose), FSymbols(PackageTest::ExportedSymbols(file)),
          FRuntime(dlopen(runtime_file, RTLD_NOW | RTLD_LOCAL), &dlclose) {
        if (!FModule || !FRuntime) throw std::runtime_error(dlerror());
        FInfo = static_cast<const Vcl::TClassInfo*>(dlsym(FModule.get(), "_ZN3Des8TDESInfoE"));
        InitialiseString = Fn<int(TComp*, const std::string&)>("Des::TDES::InitialiseString(");
        InitialiseByte = Fn<int(TComp*, std::span<const std::uint8_t>, int)>("Des::TDES::InitialiseByte(");
        LoadIVString = Fn<void(TComp*, const std::string&)>("Des::TDES::LoadIVString(");
        LoadIVByte = Fn<void(TComp*, std::span<const std::uint8_t>, int)>("Des::TDES::LoadIVByte(");
        EncryptBlock = Fn<int(TComp*, const TBlock&, TBlock&)>("Des::TDES::EncryptBlock(");
        DecryptBlock = Fn<int(TComp*, const TBlock&, TBlock&)>("Des::TDES::DecryptBlock(");
        CBCMACBlock = Fn<int(const TComp*, TBlock&)>("Des::TDES::CBCMACBlock(");
        CBCMACString = Fn<int(const TComp*, std::string&)>("Des::TDES::CBCMACString(");
        EncryptBuffer = BufferOperation("Des::TDES::EncryptBuffer(");
        DecryptBuffer = BufferOperation("Des::TDES::DecryptBuffer(");
        EncryptString = Fn<int(TComp*, const std::string&, std::string&)>("Des::TDES::EncryptString(");
        DecryptString = Fn<int(TComp*, const std::string&, std::string&)>("Des::TDES::DecryptString(");
        EncodeString = Fn<std::string(const TComp*, const std::string&)>("Des::TDES::EncodeString(");
        DecodeString = Fn<std::string(const TComp*, const std::string&)>("Des::TDES::DecodeString(");
        EncryptFile = Fn<int(TComp*, const std::string&, const std::string&)>("Des::TDES::EncryptFile(");
        DecryptFile = Fn<int(TComp*, const std::string&, const std::string&)>("Des::TDES::DecryptFile(");
        if (HasSymbol(FSymbols, "Des::TDES::EncryptStream(")) {
            EncryptStream = Fn<int(TComp*, Vcl::TStream&, Vcl::TStream&)>("Des::TDES::EncryptStream(");
            DecryptStream = Fn<int(TComp*, Vcl::TStream&, Vcl::TStream&)>("Des::TDES::DecryptStream(");
        }
        Burn = Fn<void(TComp*)>("Des::TDES::Burn(");
        GetVersion = Fn<std::string(const TComp*)>("Des::TDES::GetVersion");
        FFileStream = PackageTest::Function<void(void*, const std::string&, Vcl::TFileMode)>(
            FRuntime.get(), PackageTest::ExportedSymbols(runtime_file), "Vcl::TFileStream::TFileStream(");
    }

    std::unique_ptr<TComp> New() const { return std::unique_ptr<TComp>(FInfo->Create(nullptr)); }
    // Sets an enumeration property through the package's type information.
    void Set(TComp& des, const char* property, int ordinal) const {
        for (const Vcl::TPropInfo& p : FInfo->OwnProperties)
            if (std::string_view(p.Name) == property) p.Set(des, std::int64_t{ordinal});
    }
    static std::span<std::uint8_t, 4105> Buffer(TComp& des) { return static_cast<Des::TDES&>(des).Buffer(); }
    // A file stream of the package's runtime; deleting it runs the runtime's destructor.
    std::unique_ptr<Vcl::TStream> OpenFileStream(const std::string& name, Vcl::TFileMode mode) const {
        void* memory = ::operator new(sizeof(Vcl::TFileStream));
        try {
            FFileStream(memory, name, mode);
        } catch (...) {
            ::operator delete(memory);
            throw;
        }
        return std::unique_ptr<Vcl::TStream>(static_cast<Vcl::TFileStream*>(memory));
    }

    int (*InitialiseString)(TComp*, const std::string&);
    int (*InitialiseByte)(TComp*, std::span<const std::uint8_t>, int);
    void (*LoadIVString)(TComp*, const std::string&);
    void (*LoadIVByte)(TComp*, std::span<const std::uint8_t>, int);
    int (*EncryptBlock)(TComp*, const TBlock&, TBlock&);
    int (*DecryptBlock)(TComp*, const TBlock&, TBlock&);
    int (*CBCMACBlock)(const TComp*, TBlock&);
    int (*CBCMACString)(const TComp*, std::string&);
    // The count goes by value to velpak40 and by reference to velpak35.
    std::function<int(TComp*, int)> EncryptBuffer;
    std::function<int(TComp*, int)> DecryptBuffer;
    int (*EncryptString)(TComp*, const std::string&, std::string&);
    int (*DecryptString)(TComp*, const std::string&, std::string&);
    std::string (*EncodeString)(const TComp*, const std::string&);
    std::string (*DecodeString)(const TComp*, const std::string&);
    int (*EncryptFile)(TComp*, const std::string&, const std::string&);
    int (*DecryptFile)(TComp*, const std::string&, const std::string&);
    int (*EncryptStream)(TComp*, Vcl::TStream&, Vcl::TStream&) = nullptr;  // velpak40 only
    int (*DecryptStream)(TComp*, Vcl::TStream&, Vcl::TStream&) = nullptr;
    void (*Burn)(TComp*);
    std::string (*GetVersion)(const TComp*);

private:
    template <class F>
    F* Fn(const char* prefix) const {
        return PackageTest::Function<F>(FModule.get(), FSymbols, prefix);
    }
    std::function<int(TComp*, int)> BufferOperation(const std::string& prefix) const {
        if (FSymbols.count(prefix + "int const&)")) {
            auto* by_reference = Fn<int(TComp*, const int&)>(prefix.c_str());
            return [by_reference](TComp* des, int count) { return by_reference(des, count); };
        }
        return Fn<int(TComp*, int)>(prefix.c_str());
    }
    std::unique_ptr<void, int (*)(void*)> FModule;
    TSymbols FSymbols;
    std::unique_ptr<void, int (*)(void*)> FRuntime;
    const Vcl::TClassInfo* FInfo = nullptr;
    void (*FFileStream)(void*, const std::string&, Vcl::TFileMode) = nullptr;
};

std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}
std::string Hex(const std::string& bytes) {
    return Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A short stand-in for a long byte run in a transcript: its length, first bytes and FNV-1a hash.
std::string Digest(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 14695981039346656037u;
    for (auto b : bytes) hash = (hash ^ b) * 1099511628211u;
    return std::to_string(bytes.size()) + "/" + Hex(bytes.first(std::min<std::size_t>(bytes.size(), 8))) + "/" +
           std::to_string(hash);
}

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return bytes;
}

using FrontEndTest::ReadFileBytes;
using FrontEndTest::TempDir;
using FrontEndTest::WriteFileBytes;

// A new TDES with a key and an IV loaded, in the given modes.
std::unique_ptr<Vcl::TComponent> Keyed(const TDESApi& api, int cipher_mode, int string_mode = 0) {
    auto des = api.New();
    api.Set(*des, "CipherMode", cipher_mode);
    api.Set(*des, "StringMode", string_mode);
    api.InitialiseString(des.get(), "package key");
    api.LoadIVString(des.get(), "init vec");
    return des;
}

// A result code in a transcript.
std::string Code(int result) { return std::to_string(result) + ":"; }

// Runs blocks through `des` both ways, writing every result code and output into a transcript.
std::string Blocks(const TDESApi& api, Vcl::TComponent* des, int count) {
    std::string log;
    TDESApi::TBlock block{'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
    for (int i = 0; i < count; ++i) {
        TDESApi::TBlock out{};
        log += Code(api.EncryptBlock(des, block, out));  // its own statement: the call comes before out is read
        log += Hex(out) + " ";
        block = out;
    }
    return log;
}

// One operation of the table: it runs through one package and returns its transcript.
struct TOperation {
    const char* Name;
    std::function<std::string(const TDESApi&)> Run;
    const char* InVelpak35 = nullptr;  // velpak35's transcript where it differs by design
};

// One table of operations, each run through both packages with the same inputs; the transcripts
// must agree. Rows that can check themselves (round trips, files against streams) do so too.
const TOperation kOperations[] = {
    {"ECB blocks both ways",
     [](const TDESApi& api) {
         auto des = api.New();
         api.Set(*des, "CipherMode", 1);
         std::string log = std::to_string(api.InitialiseString(des.get(), "0123456789ABCDEF")) + " ";
         log += Blocks(api, des.get(), 3);
         TDESApi::TBlock in{1, 2, 3, 4, 5, 6, 7, 8}, out{};
         log += Code(api.DecryptBlock(des.get(), in, out));
         log += Hex(out) + " ";
         // The ECB example of FIPS 81: key 0123456789ABCDEF, "Now is t" -> 3FA40E8A984D4815.
         const std::uint8_t key[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
         log += Code(api.InitialiseByte(des.get(), std::span<const std::uint8_t>(key), 8));
         const TDESApi::TBlock plain{'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
         log += Code(api.EncryptBlock(des.get(), plain, out));
         log += Hex(out);
         EXPECT_EQ(Hex(out), "3fa40e8a984d4815");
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
             log += Code(api.CBCMACString(des.get(), mac));
             log += mac + " ";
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
         log += Code(api.CBCMACBlock(des.get(), mac));
         log += Hex(mac) + " ";
         api.Set(*des, "CipherMode", 3);
         log += Code(api.CBCMACBlock(des.get(), mac));
         log += Hex(mac) + " ";
         api.LoadIVString(des.get(), "iv");
         log += Blocks(api, des.get(), 1);
         api.Burn(des.get());
         log += Blocks(api, des.get(), 1);
         return log + api.GetVersion(des.get());
     }},
    {"strings in both string modes and every cipher mode, as one chain, and back",
     [](const TDESApi& api) {
         std::string all_bytes;
         for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
         const std::string pieces[] = {"", "a", "seven b", "eight by", "nine byte", std::string("nul\0inside", 10),
                                       std::string(100, 'x'), all_bytes};
         std::string log;
         for (int mode = 0; mode < 4; ++mode)
             for (int string_mode = 0; string_mode < 2; ++string_mode) {
                 auto des = Keyed(api, mode, string_mode);
                 std::vector<std::string> sealed;
                 for (const std::string& piece : pieces) {
                     std::string out = "old";
                     log += Code(api.EncryptString(des.get(), piece, out));
                     log += Hex(out) + " ";
                     sealed.push_back(out);
                 }
                 std::string same = "in place";  // input and output the same string
                 log += Code(api.EncryptString(des.get(), same, same));
                 log += Hex(same) + " ";
                 api.LoadIVString(des.get(), "init vec");
                 for (std::size_t i = 0; i < sealed.size(); ++i) {
                     std::string back;
                     log += Code(api.DecryptString(des.get(), sealed[i], back));
                     log += Hex(back) + " ";
                     EXPECT_EQ(back, pieces[i]) << "mode " << mode << ", string mode " << string_mode;
                 }
                 log += "\n";
             }
         // Failures: no key, and ciphertexts this component cannot have made.
         auto des = api.New();
         std::string out = "kept";
         log += Code(api.EncryptString(des.get(), "text", out));
         log += out + " ";
         for (int string_mode = 0; string_mode < 2; ++string_mode)
             for (const char* bad : {"", "abc", "MK7X", "0123456789"}) {
                 auto keyed = Keyed(api, 1, string_mode);
                 log += Code(api.DecryptString(keyed.get(), bad, out));
                 log += out + " ";
             }
         return log;
     }},
    {"six-bit text both ways",
     [](const TDESApi& api) {
         auto des = api.New();  // needs no key
         std::string all_bytes;
         for (int b = 255; b >= 0; --b) all_bytes += static_cast<char>(b);
         std::string log;
         for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                          std::string(3, '\0'), std::string("abcd"), all_bytes}) {
             const std::string text = api.EncodeString(des.get(), bytes);
             log += "0:" + text + " ";
             EXPECT_EQ(api.DecodeString(des.get(), text), bytes);
         }
         // Text from elsewhere: short, with characters outside the alphabet, with spare bits.
         for (const char* text : {"M", "MK", "MK7", "MK7Y", "M K7X~", "\xff\xfe==", "zzzzzzzz"})
             log += "0:" + Hex(api.DecodeString(des.get(), text)) + " ";
         return log;
     }},
    {"work buffer in every mode, each count there and back, bad counts",
     [](const TDESApi& api) {
         const std::vector<std::uint8_t> pattern = Pattern(4105, 7);
         std::string log;
         for (int mode = 0; mode < 4; ++mode)
             for (int count : {8, 16, 4096, 4104}) {
                 auto des = Keyed(api, mode);
                 auto buffer = TDESApi::Buffer(*des);
                 std::copy(pattern.begin(), pattern.end(), buffer.begin());
                 log += Code(api.EncryptBuffer(des.get(), count));
                 log += Digest(buffer.first(static_cast<std::size_t>(count))) + " ";
                 EXPECT_TRUE(std::equal(buffer.begin() + count, buffer.end(), pattern.begin() + count));  // tail untouched
                 api.LoadIVString(des.get(), "init vec");
                 log += Code(api.DecryptBuffer(des.get(), count)) + " ";
                 EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), pattern.begin())) << "mode " << mode << ", count " << count;
             }
         for (int count : {0, 7, -8, 4105, 4112}) {
             auto des = Keyed(api, 0);
             auto buffer = TDESApi::Buffer(*des);
             std::copy(pattern.begin(), pattern.end(), buffer.begin());
             log += Code(api.EncryptBuffer(des.get(), count));
             log += Code(api.DecryptBuffer(des.get(), count)) + " ";
             EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), pattern.begin()));
         }
         auto des = api.New();
         log += Code(api.EncryptBuffer(des.get(), 8));
         return log;
     }},
    {"files in a temporary folder, there and back, and their failures",
     [](const TDESApi& api) {
         const TempDir dir;
         std::string log;
         for (int mode = 0; mode < 4; ++mode)
             for (std::size_t size : {0, 5, 8, 4095, 4096, 4100, 8200}) {
                 const std::vector<std::uint8_t> plain = Pattern(size, static_cast<unsigned>(mode));
                 WriteFileBytes(dir.Path("plain"), plain);
                 log += Code(api.EncryptFile(Keyed(api, mode).get(), dir.Path("plain"), dir.Path("sealed")));
                 log += Digest(ReadFileBytes(dir.Path("sealed"))) + " ";
                 log += Code(api.DecryptFile(Keyed(api, mode).get(), dir.Path("sealed"), dir.Path("back"))) + " ";
                 EXPECT_EQ(ReadFileBytes(dir.Path("back")), plain) << "mode " << mode << ", size " << size;
             }
         WriteFileBytes(dir.Path("short"), Pattern(5, 0));
         auto des = Keyed(api, 0);
         log += Code(api.EncryptFile(des.get(), dir.Path("missing"), dir.Path("out")));
         log += Code(api.EncryptFile(des.get(), dir.Path("plain"), dir.Path("plain")));
         log += Code(api.DecryptFile(des.get(), dir.Path("short"), dir.Path("out")));
         log += Code(api.EncryptFile(api.New().get(), dir.Path("plain"), dir.Path("out")));
         return log;
     }},
    {"streams (velpak40 only): the layout of files, there and back",
     [](const TDESApi& api) -> std::string {
         if (api.EncryptStream == nullptr || api.DecryptStream == nullptr) return "absent";
         const TempDir dir;
         std::string log;
         for (int mode = 0; mode < 4; ++mode)
             for (std::size_t size : {0, 5, 4096, 4100, 8200}) {
                 const std::vector<std::uint8_t> plain = Pattern(size, 99);
                 WriteFileBytes(dir.Path("plain"), plain);
                 api.EncryptFile(Keyed(api, mode).get(), dir.Path("plain"), dir.Path("by file"));
                 {
                     auto in = api.OpenFileStream(dir.Path("plain"), Vcl::fmOpenRead);
                     auto out = api.OpenFileStream(dir.Path("by stream"), Vcl::fmCreate);
                     log += Code(api.EncryptStream(Keyed(api, mode).get(), *in, *out));
                 }
                 const auto sealed = ReadFileBytes(dir.Path("by stream"));
                 log += Digest(sealed) + " ";
                 EXPECT_EQ(sealed, ReadFileBytes(dir.Path("by file"))) << "mode " << mode << ", size " << size;
                 {
                     auto in = api.OpenFileStream(dir.Path("by stream"), Vcl::fmOpenRead);
                     auto out = api.OpenFileStream(dir.Path("back"), Vcl::fmCreate);
                     log += Code(api.DecryptStream(Keyed(api, mode).get(), *in, *out)) + " ";
                 }
                 EXPECT_EQ(ReadFileBytes(dir.Path("back")), plain) << "mode " << mode << ", size " << size;
             }
         return log;
     },
     "absent"},
};

TEST(PackageExports, Velpak35GivesVelpak40sResults) {
    const TDESApi v40(VELPAK40_FILE, VCL40_FILE);
    const TDESApi v35(VELPAK35_FILE, VCL35_FILE);
    for (const TOperation& operation : kOperations) {
        SCOPED_TRACE(operation.Name);
        std::string expected, actual;
        {
            SCOPED_TRACE("velpak40");
            expected = operation.Run(v40);
        }
        {
            SCOPED_TRACE("velpak35");
            actual = operation.Run(v35);
        }
        EXPECT_EQ(actual, operation.InVelpak35 ? operation.InVelpak35 : expected);
        EXPECT_NE(expected.find("0:"), std::string::npos);  // something ran
    }
}

}  // namespace
