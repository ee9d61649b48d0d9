// SPDX-License-Identifier: MIT
// The class registry and the component palette.
#include <gtest/gtest.h>

#include <memory>

#include "des/component/register.h"
#include "des/des.h"
#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/errors.h"

namespace {

// Another class that calls itself TDES.
struct TImpostor : Vcl::TComponent {
    using TComponent::TComponent;
};
constinit const Vcl::TClassInfo TImpostorInfo =
    Vcl::ClassInfo<TImpostor>("tdes", "impostors", Vcl::TComponentInfo, {});

class Registry : public ::testing::Test {
protected:
    void TearDown() override {
        Vcl::UnregisterClassesIf([](const Vcl::TClassInfo&) { return true; });
    }
};

TEST_F(Registry, RegisterPutsTDESAloneOnCrypto) {
    EXPECT_TRUE(Vcl::PalettePages().empty());
    Des::Register();
    Des::Register();  // registering again adds nothing
    EXPECT_EQ(Vcl::PalettePages(), std::vector<std::string>{"Crypto"});
    EXPECT_EQ(Vcl::PaletteClasses("Crypto"), std::vector<const Vcl::TClassInfo*>{&Des::TDESInfo});
    EXPECT_TRUE(Vcl::PaletteClasses("Samples").empty());
    EXPECT_EQ(Vcl::FindClass("TDES"), &Des::TDESInfo);
    EXPECT_EQ(Vcl::FindClass("tdes"), &Des::TDESInfo);
}

TEST_F(Registry, CreatesByNameWithAnOwner) {
    EXPECT_THROW(Vcl::CreateComponent("TDES", nullptr), Vcl::EClassNotFound);
    Des::Register();
    Vcl::TComponent form(nullptr);
    Vcl::TComponent* c = Vcl::CreateComponent("TDES", &form);
    ASSERT_NE(dynamic_cast<Des::TDES*>(c), nullptr);
    EXPECT_EQ(c->Owner(), &form);
    EXPECT_EQ(form.ComponentCount(), 1);
    auto* des = static_cast<Des::TDES*>(c);
    EXPECT_EQ(des->CipherMode(), Des::CBC);
    EXPECT_EQ(des->StringMode(), Des::smEncode);
    try {
        Vcl::CreateComponent("TNothing", &form);
        FAIL() << "no error";
    } catch (const Vcl::EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "class TNothing not found");
    }
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST_F(Registry, FindsTheClassOfAnObjectByItsDynamicType) {
    Des::TDES des(nullptr);
    Vcl::TComponent plain(nullptr);
    EXPECT_EQ(Vcl::ClassInfoOf(des), nullptr);  // not registered yet
    EXPECT_EQ(Vcl::ClassInfoOf(plain), &Vcl::TComponentInfo);
    Des::Register();
    const Vcl::TComponent& as_base = des;
    EXPECT_EQ(Vcl::ClassInfoOf(as_base), &Des::TDESInfo);
}

TEST_F(Registry, RefusesASecondClassOfTheSameName) {
    Des::Register();
    EXPECT_THROW(Vcl::RegisterComponents("Other", {&TImpostorInfo}), Vcl::EFilerError);
    EXPECT_EQ(Vcl::PalettePages(), std::vector<std::string>{"Crypto"});  // nothing half done
    EXPECT_EQ(Vcl::FindClass("TDES"), &Des::TDESInfo);
}

TEST_F(Registry, UnregisteringEmptiesThePalette) {
    Des::Register();
    Vcl::UnregisterClassesIf([](const Vcl::TClassInfo& info) { return info.UnitName == "des"; });
    EXPECT_TRUE(Vcl::PalettePages().empty());
    EXPECT_EQ(Vcl::FindClass("TDES"), nullptr);
    Vcl::RegisterComponents("Other", {&TImpostorInfo});  // the name is free again
    EXPECT_EQ(Vcl::FindClass("TDES"), &TImpostorInfo);
}

}  // namespace
