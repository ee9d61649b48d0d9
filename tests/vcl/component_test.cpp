// The framework's TComponent ownership, and IntToHex.
#include <gtest/gtest.h>

#include "vcl/component.h"
#include "vcl/sysutils.h"

namespace {

// Counts destructions, to see what an owner frees.
struct Probe : Vcl::TComponent {
    Probe(Vcl::TComponent* owner, int& deaths) : TComponent(owner), deaths_(deaths) {}
    ~Probe() override { ++deaths_; }
    int& deaths_;
};

TEST(TComponent, OwnerFreesWhatItOwnsAndChildrenUnlink) {
    int deaths = 0;
    {
        Vcl::TComponent owner(nullptr);
        auto* a = new Probe(&owner, deaths);
        auto* b = new Probe(a, deaths);  // grandchild
        new Probe(&owner, deaths);
        a->SetName("A");
        b->SetTag(42);
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(owner.FindComponent("A"), a);
        EXPECT_EQ(owner.FindComponent("missing"), nullptr);
        EXPECT_EQ(b->Owner(), a);
        EXPECT_EQ(b->Tag(), 42);
        delete a;  // frees b too and leaves the owner's list
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(owner.ComponentCount(), 1);
    }
    EXPECT_EQ(deaths, 3);
}

TEST(IntToHex, PadsToDigitsInUpperCase) {
    EXPECT_EQ(Vcl::IntToHex(10, 2), "0A");
    EXPECT_EQ(Vcl::IntToHex(255, 2), "FF");
    EXPECT_EQ(Vcl::IntToHex(0, 2), "00");
    EXPECT_EQ(Vcl::IntToHex(0x1234, 2), "1234");
    EXPECT_EQ(Vcl::IntToHex(0xABC, 6), "000ABC");
}

}  // namespace
