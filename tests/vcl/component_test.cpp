// The framework's TComponent ownership, IntToHex and Utf16LeToUtf8.
#include <gtest/gtest.h>

#include <vector>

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
        EXPECT_EQ(owner.FindComponent("a"), a);  // names are identifiers: case does not count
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

// Known UTF-8 forms (RFC 3629): one to four bytes, a pair of surrogates, and the lone halves that
// have no code point of their own.
TEST(Utf16LeToUtf8, EncodesEachRangeAndReplacesLoneSurrogates) {
    struct Case {
        std::vector<std::uint8_t> utf16le;
        std::string utf8;
    };
    const Case cases[] = {
        {{'V', 0, 'a', 0}, "Va"},
        {{0xE9, 0x00}, "\xC3\xA9"},                            // U+00E9
        {{0xAC, 0x20}, "\xE2\x82\xAC"},                        // U+20AC
        {{0x3D, 0xD8, 0x12, 0xDE}, "\xF0\x9F\x98\x92"},        // U+1F612 as D83D DE12
        {{0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},                // high half, then no low half
        {{0x12, 0xDE, 'x', 0}, "\xEF\xBF\xBDx"},                // low half alone
        {{0x3D, 0xD8}, "\xEF\xBF\xBD"},                         // high half at the end
        {{'a', 0, 0, 0, 'b', 0}, "a"},                           // up to the first zero unit
        {{'a', 0, 'b'}, "a"},                                    // an odd last byte
    };
    for (const Case& c : cases) EXPECT_EQ(Vcl::Utf16LeToUtf8(c.utf16le), c.utf8) << c.utf8;
}

}  // namespace
