// SPDX-License-Identifier: MIT
// The framework's TComponent ownership, IntToHex and Utf16LeToUtf8.
#include <gtest/gtest.h>

#include <vector>

#include "vcl/component.h"
#include "vcl/errors.h"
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

// A name is empty or an identifier other than the form words; a refused one leaves the old name.
TEST(TComponent, NamesAreIdentifiers) {
    const char* valid[] = {"", "A", "_", "_1", "DES1", "a_b_9", "Objects", "Ending", "inherited"};
    const char* invalid[] = {"1bad", "has space", "it's", "a:b", "a.b", "a-b", "end", "END", "Object", "\xC3\x84",
                             "a\nb", " A", "A ", "Injected: TDES\n  CipherMode = ECB\n end\n object DES1"};
    Vcl::TComponent owner(nullptr);
    auto* c = new Vcl::TComponent(&owner);
    for (const char* name : valid) {
        c->SetName(name);
        EXPECT_EQ(c->Name(), name);
        EXPECT_TRUE(Vcl::IsValidComponentName(name)) << name;
    }
    c->SetName("Old");
    for (const char* name : invalid) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Vcl::IsValidComponentName(name));
        try {
            c->SetName(name);
            ADD_FAILURE() << "accepted";
        } catch (const Vcl::EComponentError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(name) + "' is not a valid component name");
        }
        EXPECT_EQ(c->Name(), "Old");
        EXPECT_EQ(owner.FindComponent("old"), c);
    }
}

// Siblings never share a name (case aside); the owner's index follows renames and deaths.
TEST(TComponent, SiblingNamesAreUniqueAndIndexed) {
    Vcl::TComponent owner(nullptr);
    auto* a = new Vcl::TComponent(&owner);
    auto* b = new Vcl::TComponent(&owner);
    a->SetName("A");
    b->SetName("B");
    try {
        b->SetName("a");
        ADD_FAILURE() << "accepted";
    } catch (const Vcl::EComponentError& e) {
        EXPECT_STREQ(e.what(), "a component named a already exists");
    }
    EXPECT_EQ(b->Name(), "B");
    b->SetName("b");  // its own name in another case
    EXPECT_EQ(owner.FindComponent("B"), b);
    a->SetName("C");
    EXPECT_EQ(owner.FindComponent("A"), nullptr);
    EXPECT_EQ(owner.FindComponent("c"), a);
    b->SetName("A");  // free again
    EXPECT_EQ(owner.FindComponent("a"), b);
    b->SetName("");   // unnamed components are not indexed, and any number may be unnamed
    a->SetName("");
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_EQ(owner.FindComponent("A"), nullptr);
    a->SetName("X");
    delete a;
    EXPECT_EQ(owner.FindComponent("X"), nullptr);
    (new Vcl::TComponent(&owner))->SetName("X");
    Vcl::TComponent other(nullptr), orphan(nullptr);
    (new Vcl::TComponent(&other))->SetName("X");  // other owners have names of their own
    orphan.SetName("X");
    EXPECT_EQ(owner.ComponentCount(), 2);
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

TEST(ForMessage, CutsLongTextAtACharacterBoundary) {
    EXPECT_EQ(Vcl::ForMessage(""), "");
    const std::string limit(Vcl::MessageTextLimit, 'x');
    EXPECT_EQ(Vcl::ForMessage(limit), limit);
    EXPECT_EQ(Vcl::ForMessage(limit + "y"), limit + "...");
    // A two-byte character across the limit is left out whole.
    const std::string before(Vcl::MessageTextLimit - 1, 'x');
    EXPECT_EQ(Vcl::ForMessage(before + "\xC3\x84" + "tail"), before + "...");
}

}  // namespace
