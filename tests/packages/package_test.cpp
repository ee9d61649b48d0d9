// SPDX-License-Identifier: MIT
// A host on one runtime loads its package: the palette, the type information, stored forms and
// the resources, as a designer sees them; and it refuses the package of the other runtime.
// Built twice: against vcl40 with velpak40 and against VCL35 with velpak35.
#include <gtest/gtest.h>

#include <memory>

#include "package_symbols.h"
#include "vcl/bitmap.h"
#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/errors.h"
#include "vcl/forms.h"
#include "vcl/package_abi.h"
#include "vcl/packages.h"
#include "vcl/version_info.h"

namespace {

using Vcl::TLoadMode;

// The package loaded at design time for one test.
class Package : public ::testing::Test {
protected:
    void SetUp() override { FModule = Vcl::LoadPackage(PACKAGE_FILE, TLoadMode::DesignTime); }
    void TearDown() override { Vcl::UnloadPackage(FModule); }
    Vcl::HModule FModule = nullptr;

    std::int64_t Ordinal(const Vcl::TComponent& c, const char* property) const {
        return std::get<std::int64_t>(Vcl::ClassInfoOf(c)->FindProperty(property)->Get(c));
    }
};

TEST_F(Package, PutsExactlyTDESOnCrypto) {
    EXPECT_EQ(Vcl::PalettePages(), std::vector<std::string>{"Crypto"});
    const auto classes = Vcl::PaletteClasses("Crypto");
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0]->Name, "TDES");
    EXPECT_EQ(classes[0], dlsym(FModule, "_ZN3Des8TDESInfoE"));  // the package's own type information
}

TEST_F(Package, TypeInformationAsTheDesignerSeesIt) {
    const Vcl::TClassInfo& info = Vcl::GetClass("TDES");
    EXPECT_EQ(info.UnitName, "des");
    // The parent is this host's TComponent: the package is bound to the host's runtime.
    EXPECT_EQ(info.Parent, &Vcl::TComponentInfo);
    std::vector<std::string> names;
    for (const Vcl::TPropInfo* p : info.Properties()) names.emplace_back(p->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "CipherMode", "StringMode"}));
    const Vcl::TEnumInfo& modes = *info.FindProperty("CipherMode")->Enum;
    const Vcl::TEnumInfo& strings = *info.FindProperty("StringMode")->Enum;
    EXPECT_EQ(modes.Name, "TCipherMode");
    EXPECT_EQ(std::vector<std::string>(modes.Names.begin(), modes.Names.end()),
              (std::vector<std::string>{"CBC", "ECB", "CFB", "OFB"}));
    EXPECT_EQ(std::vector<std::string>(strings.Names.begin(), strings.Names.end()),
              (std::vector<std::string>{"smEncode", "smNormal"}));
    EXPECT_EQ(modes.StorageSize, 1u);
    EXPECT_EQ(strings.StorageSize, 1u);
    EXPECT_EQ(&modes, dlsym(FModule, "_ZN3Des15TCipherModeInfoE"));
    EXPECT_EQ(&strings, dlsym(FModule, "_ZN3Des15TStringModeInfoE"));
}

TEST_F(Package, ANewTDESStoresCBCAndSmEncode) {
    Vcl::TComponent form(nullptr);
    Vcl::TComponent* des = Vcl::CreateComponent("TDES", &form);
    des->SetName("DES1");
    EXPECT_EQ(Ordinal(*des, "CipherMode"), 0);
    EXPECT_EQ(Ordinal(*des, "StringMode"), 0);
    EXPECT_EQ(Vcl::WriteComponent(*form.Components(0)),
              "object DES1: TDES\n  CipherMode = CBC\n  StringMode = smEncode\nend\n");
}

TEST_F(Package, AFormWithOFBAndSmNormalLoadsBackWithNoKey) {
    const std::string text = "object DES1: TDES\n  CipherMode = OFB\n  StringMode = smNormal\nend\n";
    std::unique_ptr<Vcl::TComponent> des(Vcl::ReadComponent(text, nullptr));
    EXPECT_EQ(Ordinal(*des, "CipherMode"), 3);
    EXPECT_EQ(Ordinal(*des, "StringMode"), 1);
    EXPECT_EQ(Vcl::WriteComponent(*des), text);

    // No key (and so no IV) came with the form: a block operation reports KEY_NOT_SET (-1).
    const auto symbols = PackageTest::ExportedSymbols(PACKAGE_FILE);
    using TBlock = std::array<std::uint8_t, 8>;
    auto* encrypt = PackageTest::Function<int(Vcl::TComponent*, const TBlock&, TBlock&)>(
        FModule, symbols, "Des::TDES::EncryptBlock(");
    TBlock in{}, out{1};
    EXPECT_EQ(encrypt(des.get(), in, out), -1);
    EXPECT_EQ(out, (TBlock{1}));
}

TEST_F(Package, DescriptionAndPaletteBitmap) {
    EXPECT_EQ(Vcl::GetPackageDescription(FModule), "Varo DES");
    const auto raw = Vcl::FindResource(FModule, "RCDATA", "DESCRIPTION");
    const std::uint8_t utf16[] = {'V', 0, 'a', 0, 'r', 0, 'o', 0, ' ', 0, 'D', 0, 'E', 0, 'S', 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()), std::vector<std::uint8_t>(std::begin(utf16), std::end(utf16)));

    const auto bmp = Vcl::ParseBitmap(Vcl::FindResource(FModule, "BITMAP", "TDES"));
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->Width, 20);
    EXPECT_EQ(bmp->Height, 20);
    EXPECT_EQ(bmp->BitsPerPixel, 8);
    EXPECT_EQ(bmp->Palette.size(), 256u);
    // A padlock on the button face: the corners are the background, the keyhole is black.
    const Vcl::TRgb face{0xC0, 0xC0, 0xC0}, black{0, 0, 0};
    EXPECT_EQ(bmp->At(0, 19), face);
    EXPECT_EQ(bmp->At(19, 0), face);
    EXPECT_EQ(bmp->At(9, 12), black);
    EXPECT_NE(bmp->At(5, 9), face);
}

TEST_F(Package, PackageInformationNamesItsRuntime) {
    const Vcl::TPackageInfo info = Vcl::GetPackageInfo(FModule);
    EXPECT_EQ(info.Name, PACKAGE_NAME);
    EXPECT_EQ(info.Requires, std::vector<std::string>{Vcl::RuntimePackageName()});
    EXPECT_EQ(Vcl::RuntimePackageName(), std::string(RUNTIME_NAME));
    EXPECT_EQ(info.Flags, (std::vector<std::string>{"RunTime", "DesignTime", "NeverBuild"}));
#if IS_VELPAK35
    EXPECT_EQ(info.Contains, (std::vector<std::string>{"SysInit", "Windows", "Messages", "Des", "velpak35"}));
    EXPECT_EQ(dlsym(FModule, "GetPackageInfoTable"), nullptr);
#else
    EXPECT_EQ(info.Contains, (std::vector<std::string>{"velpak40", "Des", "SysInit"}));
    using TGetTable = const Vcl::TPackageInfoTable*();
    auto* get_table = reinterpret_cast<TGetTable*>(dlsym(FModule, "GetPackageInfoTable"));
    ASSERT_NE(get_table, nullptr);
    const Vcl::TPackageInfoTable* table = get_table();
    ASSERT_EQ(table->UnitCount, info.Contains.size());
    for (std::size_t i = 0; i < table->UnitCount; ++i) EXPECT_EQ(table->Units[i].Name, info.Contains[i]);
#endif
}

TEST_F(Package, IconAndVersionOnlyInVelpak35) {
    const auto icon = Vcl::FindResource(FModule, "ICON", "MAINICON");
    const auto version = Vcl::FindResource(FModule, "VERSION", "1");
#if IS_VELPAK35
    const auto ico = Vcl::ParseIcon(icon);
    ASSERT_TRUE(ico.has_value());
    EXPECT_EQ(ico->ImageCount, 1);
    EXPECT_EQ(ico->Width, 32);
    EXPECT_EQ(ico->Height, 32);
    EXPECT_EQ(ico->BitsPerPixel, 4);
    EXPECT_EQ(ico->Colours, 16);
    // The project's version and texts that say what the package is, as a designer shows them.
    const auto info = Vcl::ParseVersionInfo(version);
    ASSERT_TRUE(info.has_value());
    const std::string four_parts = std::to_string(VERSION_MAJOR) + "." + std::to_string(VERSION_MINOR) + ".0.0";
    EXPECT_EQ(Vcl::VersionText(info->FileVersion), four_parts);
    EXPECT_EQ(Vcl::VersionText(info->ProductVersion), four_parts);
    const std::vector<std::pair<std::string, std::string>> texts{
        {"CompanyName", "The Varo DES contributors"},
        {"FileDescription", "Varo DES: the DES component TDES for hosts on VCL35"},
        {"FileVersion", four_parts},
        {"InternalName", "velpak35"},
        {"LegalCopyright", "Copyright (c) 2026 The Varo DES contributors, MIT licence"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "velpak35.so"},
        {"ProductName", "Varo DES"},
        {"ProductVersion", PROJECT_VERSION},
        {"Comments", ""}};
    EXPECT_EQ(info->Strings, texts);
    // VS_FIXEDFILEINFO, read straight from the bytes: signature, structure version, then the file
    // version's most significant word (major, minor) and least (0, 0), little-endian.
    ASSERT_GT(version.size(), 56u);
    const std::uint8_t fixed[] = {0xBD, 0x04, 0xEF, 0xFE, 0, 0, 1, 0,
                                  static_cast<std::uint8_t>(VERSION_MINOR), 0, static_cast<std::uint8_t>(VERSION_MAJOR), 0,
                                  0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(fixed), std::end(fixed), version.begin() + 40));
#else
    EXPECT_TRUE(icon.empty());
    EXPECT_TRUE(version.empty());
#endif
}

TEST(PackageLoading, UnloadingTakesTDESOffThePalette) {
    Vcl::HModule module = Vcl::LoadPackage(PACKAGE_FILE, TLoadMode::DesignTime);
    EXPECT_NE(Vcl::FindClass("TDES"), nullptr);
    Vcl::UnloadPackage(module);
    EXPECT_EQ(Vcl::FindClass("TDES"), nullptr);
    EXPECT_TRUE(Vcl::PalettePages().empty());

    module = Vcl::LoadPackage(PACKAGE_FILE, TLoadMode::RunTime);  // Register is for designers only
    EXPECT_EQ(Vcl::FindClass("TDES"), nullptr);
    EXPECT_TRUE(Vcl::PalettePages().empty());
    Vcl::UnloadPackage(module);
}

TEST(PackageLoading, RefusesThePackageOfTheOtherRuntime) {
    try {
        Vcl::LoadPackage(OTHER_PACKAGE_FILE, TLoadMode::DesignTime);
        FAIL() << "loaded";
    } catch (const Vcl::EPackageError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("cannot load package ") + OTHER_PACKAGE_FILE + ": package " +
                                             OTHER_PACKAGE_NAME + " requires the runtime package " + OTHER_RUNTIME_NAME +
                                             ", but this host runs on " + RUNTIME_NAME);
    }
    EXPECT_TRUE(Vcl::PalettePages().empty());
    EXPECT_THROW(Vcl::LoadPackage("no-such-package.so", TLoadMode::RunTime), Vcl::EPackageError);
}

TEST(PackageLoading, RegistrationRoutineNamingRule) {
    EXPECT_EQ(Vcl::RegisterProcName("Des"), "_ZN3Des8RegisterEv");
    EXPECT_EQ(Vcl::RegisterProcName("des"), "_ZN3Des8RegisterEv");
    EXPECT_EQ(Vcl::RegisterProcName("SysInit"), "_ZN7Sysinit8RegisterEv");
}

}  // namespace
