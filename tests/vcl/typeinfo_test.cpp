// SPDX-License-Identifier: MIT
// Type information of TDES, its enumerations and TComponent, and access through it.
#include <gtest/gtest.h>

#include "des/component/register.h"
#include "des/des.h"
#include "tests/support.h"
#include "vcl/component.h"
#include "vcl/typinfo.h"

namespace {

std::vector<std::string> PropertyNames(const Vcl::TClassInfo& info) {
    std::vector<std::string> names;
    for (const Vcl::TPropInfo* p : info.Properties()) names.emplace_back(p->Name);
    return names;
}

TEST(TypeInfo, TDESIsAComponentOfUnitDesWithFourPropertiesBaseFirst) {
    const Vcl::TClassInfo& info = Des::TDESInfo;
    EXPECT_EQ(info.Name, "TDES");
    EXPECT_EQ(info.UnitName, "des");
    EXPECT_EQ(info.Parent, &Vcl::TComponentInfo);
    EXPECT_TRUE(info.InheritsFrom(Vcl::TComponentInfo));
    EXPECT_FALSE(Vcl::TComponentInfo.InheritsFrom(info));
    EXPECT_EQ(PropertyNames(info), (std::vector<std::string>{"Name", "Tag", "CipherMode", "StringMode"}));
    EXPECT_EQ(PropertyNames(Vcl::TComponentInfo), (std::vector<std::string>{"Name", "Tag"}));
    EXPECT_EQ(*info.Type, typeid(Des::TDES));
}

TEST(TypeInfo, PropertyKindsStorageAndDefaults) {
    const Vcl::TClassInfo& info = Des::TDESInfo;
    const Vcl::TPropInfo* name = info.FindProperty("Name");
    const Vcl::TPropInfo* tag = info.FindProperty("tag");  // names compare without case
    const Vcl::TPropInfo* mode = info.FindProperty("CipherMode");
    const Vcl::TPropInfo* smode = info.FindProperty("StringMode");
    ASSERT_TRUE(name && tag && mode && smode);
    EXPECT_EQ(info.FindProperty("Key"), nullptr);

    EXPECT_EQ(name->Kind, Vcl::TTypeKind::String);
    EXPECT_FALSE(name->Stored);  // the object header holds it
    EXPECT_EQ(tag->Kind, Vcl::TTypeKind::Integer);
    EXPECT_EQ(tag->Default, 0);
    EXPECT_EQ(tag->MinValue, std::numeric_limits<std::intptr_t>::min());
    EXPECT_EQ(tag->MaxValue, std::numeric_limits<std::intptr_t>::max());
    for (const Vcl::TPropInfo* p : {mode, smode}) {
        EXPECT_EQ(p->Kind, Vcl::TTypeKind::Enumeration);
        EXPECT_TRUE(p->Stored);
        EXPECT_FALSE(p->Default.has_value());
    }
    EXPECT_EQ(mode->Enum, &Des::TCipherModeInfo);
    EXPECT_EQ(smode->Enum, &Des::TStringModeInfo);
}

TEST(TypeInfo, EnumerationsAreOneUnsignedByteWithNamesInOrdinalOrder) {
    struct Case {
        const Vcl::TEnumInfo& info;
        const char* name;
        std::vector<std::string> values;
    } cases[] = {
        {Des::TCipherModeInfo, "TCipherMode", {"CBC", "ECB", "CFB", "OFB"}},
        {Des::TStringModeInfo, "TStringMode", {"smEncode", "smNormal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.info.Name, c.name);
        EXPECT_EQ(c.info.StorageSize, 1u);
        EXPECT_TRUE(c.info.IsUnsigned);
        EXPECT_EQ(c.info.MinValue, 0);
        EXPECT_EQ(c.info.MaxValue, static_cast<int>(c.values.size()) - 1);
        for (int i = 0; i < static_cast<int>(c.values.size()); ++i) {
            EXPECT_EQ(c.info.NameOf(i), c.values[static_cast<std::size_t>(i)]);
            EXPECT_EQ(c.info.ValueOf(c.values[static_cast<std::size_t>(i)]), i);
        }
        EXPECT_EQ(c.info.NameOf(-1), "");
        EXPECT_EQ(c.info.NameOf(c.info.MaxValue + 1), "");
        EXPECT_EQ(c.info.ValueOf("nonsense"), std::nullopt);
        EXPECT_EQ(c.info.ValueOf(""), std::nullopt);
    }
    EXPECT_EQ(Des::TCipherModeInfo.ValueOf("ofb"), 3);
    // The ordinals are the enumeration's own values.
    EXPECT_EQ(Des::TCipherModeInfo.ValueOf("OFB"), static_cast<int>(Des::OFB));
    EXPECT_EQ(Des::TStringModeInfo.ValueOf("smNormal"), static_cast<int>(Des::smNormal));
}

TEST(TypeInfo, SettingAModeThroughItChangesOnlyItsField) {
    Des::TDES des(nullptr);
    ASSERT_EQ(des.InitialiseString("key"), Des::OK);
    des.LoadIVString("iv");
    const Vcl::TPropInfo& mode = *Des::TDESInfo.FindProperty("CipherMode");
    const Vcl::TPropInfo& smode = *Des::TDESInfo.FindProperty("StringMode");
    EXPECT_EQ(std::get<std::int64_t>(mode.Get(des)), Des::CBC);  // a new instance
    EXPECT_EQ(std::get<std::int64_t>(smode.Get(des)), Des::smEncode);

    mode.Set(des, std::int64_t{Des::OFB});
    EXPECT_EQ(des.CipherMode(), Des::OFB);
    EXPECT_EQ(des.StringMode(), Des::smEncode);
    smode.Set(des, std::int64_t{Des::smNormal});
    EXPECT_EQ(des.StringMode(), Des::smNormal);
    Des::TDESInspector inspect{des};
    EXPECT_TRUE(inspect.KeySet());
    EXPECT_TRUE(inspect.IVSet());

    const Vcl::TPropInfo& name = *Des::TDESInfo.FindProperty("Name");
    const Vcl::TPropInfo& tag = *Des::TDESInfo.FindProperty("Tag");
    name.Set(des, std::string("DES1"));
    tag.Set(des, std::int64_t{-5});
    EXPECT_EQ(des.Name(), "DES1");
    EXPECT_EQ(des.Tag(), -5);
    EXPECT_EQ(std::get<std::string>(name.Get(des)), "DES1");
}

// A value outside an enumeration never comes into force, whether set directly or through the type
// information (where 256 and 257 would wrap to a valid byte), nor does a value of the wrong kind:
// afterwards the instance enciphers exactly as its twin that was never touched.
TEST(TypeInfo, ValuesOutsideAnEnumerationAreIgnored) {
    const Vcl::TPropInfo& mode = *Des::TDESInfo.FindProperty("CipherMode");
    const Vcl::TPropInfo& smode = *Des::TDESInfo.FindProperty("StringMode");
    const Vcl::TPropValue bad_modes[] = {std::int64_t{4}, std::int64_t{255}, std::int64_t{256}, std::int64_t{-1},
                                         std::string("CBC")};
    const Vcl::TPropValue bad_string_modes[] = {std::int64_t{2}, std::int64_t{257}, std::int64_t{-255},
                                                std::string("smEncode")};
    Des::TDES touched(nullptr), twin(nullptr);
    for (Des::TDES* des : {&touched, &twin}) {
        ASSERT_EQ(des->InitialiseString("key"), Des::OK);
        des->LoadIVString("iv");
        des->SetCipherMode(Des::OFB);
        des->SetStringMode(Des::smNormal);
    }
    touched.SetCipherMode(static_cast<Des::TCipherMode>(4));
    touched.SetCipherMode(static_cast<Des::TCipherMode>(0xFF));
    touched.SetStringMode(static_cast<Des::TStringMode>(2));
    for (const Vcl::TPropValue& v : bad_modes) {
        EXPECT_FALSE(mode.Accepts(v));
        mode.Set(touched, v);
    }
    for (const Vcl::TPropValue& v : bad_string_modes) {
        EXPECT_FALSE(smode.Accepts(v));
        smode.Set(touched, v);
    }
    EXPECT_EQ(touched.CipherMode(), Des::OFB);
    EXPECT_EQ(touched.StringMode(), Des::smNormal);

    const std::string plain = "attack at dawn";
    std::string a, b;
    ASSERT_EQ(touched.EncryptString(plain, a), Des::OK);
    ASSERT_EQ(twin.EncryptString(plain, b), Des::OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.find(plain), std::string::npos);
}

}  // namespace
