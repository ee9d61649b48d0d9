// SPDX-License-Identifier: MIT
// Forms stored as text: writing from the type information, reading back through it, and the
// reader's errors on bad text.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "des/component/register.h"
#include "des/des.h"
#include "tests/support.h"
#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/errors.h"
#include "vcl/form_parser.h"
#include "vcl/forms.h"
#include "vcl/sysutils.h"

namespace {

// A component with a string and a narrow integer property, to exercise the value forms TDES lacks.
class TLabel : public Vcl::TComponent {
public:
    using TComponent::TComponent;
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v) { FCaption = v; }
    std::int8_t Width() const { return FWidth; }
    void SetWidth(std::int8_t v) { FWidth = v; }

private:
    std::string FCaption;
    std::int8_t FWidth = 0;
};
constinit const Vcl::TPropInfo LabelProperties[] = {
    Vcl::Published<&TLabel::Caption, &TLabel::SetCaption>("Caption"),
    Vcl::Published<&TLabel::Width, &TLabel::SetWidth>("Width"),
};
constinit const Vcl::TClassInfo TLabelInfo =
    Vcl::ClassInfo<TLabel>("TLabel", "labels", Vcl::TComponentInfo, LabelProperties);

class Forms : public ::testing::Test {
protected:
    void SetUp() override {
        Des::Register();
        Vcl::RegisterClass(TLabelInfo);
    }
    void TearDown() override {
        Vcl::UnregisterClassesIf([](const Vcl::TClassInfo&) { return true; });
    }
    static std::unique_ptr<Vcl::TComponent> Read(const std::string& text) {
        return std::unique_ptr<Vcl::TComponent>(Vcl::ReadComponent(text, nullptr));
    }
};

TEST_F(Forms, ANewTDESStoresCBCAndSmEncode) {
    Des::TDES des(nullptr);
    des.SetName("DES1");
    EXPECT_EQ(Vcl::WriteComponent(des),
              "object DES1: TDES\n"
              "  CipherMode = CBC\n"
              "  StringMode = smEncode\n"
              "end\n");
}

TEST_F(Forms, OFBAndSmNormalLoadBackWithNoKeyOrIV) {
    const std::string text =
        "object DES1: TDES\n"
        "  CipherMode = OFB\n"
        "  StringMode = smNormal\n"
        "end\n";
    Vcl::TComponent form(nullptr);
    Vcl::TComponent* c = Vcl::ReadComponent(text, &form);
    auto* des = dynamic_cast<Des::TDES*>(c);
    ASSERT_NE(des, nullptr);
    EXPECT_EQ(des->Owner(), &form);
    EXPECT_EQ(des->Name(), "DES1");
    EXPECT_EQ(des->CipherMode(), Des::OFB);
    EXPECT_EQ(des->StringMode(), Des::smNormal);
    Des::TDESInspector inspect{*des};
    EXPECT_FALSE(inspect.KeySet());
    EXPECT_FALSE(inspect.IVSet());
    Des::TBlock out{};
    EXPECT_EQ(des->EncryptBlock(Des::TBlock{}, out), Des::KEY_NOT_SET);
    EXPECT_EQ(Vcl::WriteComponent(*des), text);
}

TEST_F(Forms, EveryModeRoundTripsAndNamesReadWithoutRegardToCase) {
    for (Des::TCipherMode mode : {Des::CBC, Des::ECB, Des::CFB, Des::OFB})
        for (Des::TStringMode smode : {Des::smEncode, Des::smNormal}) {
            Des::TDES des(nullptr);
            des.SetCipherMode(mode);
            des.SetStringMode(smode);
            const std::string text = Vcl::WriteComponent(des);
            auto copy = Read(text);
            auto& back = dynamic_cast<Des::TDES&>(*copy);
            EXPECT_EQ(back.CipherMode(), mode);
            EXPECT_EQ(back.StringMode(), smode);
            EXPECT_EQ(Vcl::WriteComponent(back), text);
        }
    auto des = Read("OBJECT x: tdes ciphermode = cfb STRINGMODE = SMNORMAL END");
    EXPECT_EQ(dynamic_cast<Des::TDES&>(*des).CipherMode(), Des::CFB);
    EXPECT_EQ(dynamic_cast<Des::TDES&>(*des).StringMode(), Des::smNormal);
}

TEST_F(Forms, TagStringsAndOwnedComponentsRoundTripByteForByte) {
    const std::string text =
        "object Form1: TLabel\n"
        "  Tag = -42\n"
        "  Caption = 'it''s'#9'a'#0#255'b'\n"
        "  Width = -128\n"
        "  object DES1: TDES\n"
        "    Tag = 7\n"
        "    CipherMode = ECB\n"
        "    StringMode = smEncode\n"
        "  end\n"
        "  object TLabel\n"
        "    Caption = ''\n"
        "    Width = 0\n"
        "  end\n"
        "end\n";
    auto form = Read(text);
    auto& label = dynamic_cast<TLabel&>(*form);
    EXPECT_EQ(label.Caption(), std::string("it's\ta\0\xFF" "b", 9));
    EXPECT_EQ(label.Width(), -128);
    EXPECT_EQ(label.Tag(), -42);
    ASSERT_EQ(form->ComponentCount(), 2);
    auto& des = dynamic_cast<Des::TDES&>(*form->Components(0));
    EXPECT_EQ(des.Owner(), form.get());
    EXPECT_EQ(des.Tag(), 7);
    EXPECT_EQ(des.CipherMode(), Des::ECB);
    EXPECT_EQ(form->Components(1)->Name(), "");
    EXPECT_EQ(Vcl::WriteComponent(*form), text);
}

TEST_F(Forms, WritingAnUnregisteredClassFails) {
    Vcl::UnregisterClass(Des::TDESInfo);
    Des::TDES des(nullptr);
    EXPECT_THROW(Vcl::WriteComponent(des), Vcl::EFilerError);
}

// Each bad form, the error class it raises, its line and the words of its message.
struct BadForm {
    const char* text;
    enum { Parser, Read, ClassNotFound } kind;
    int line;
    const char* message;
};

const BadForm kBadForms[] = {
    {"", BadForm::Parser, 1, "line 1: 'object' expected, found end of text"},
    {"   \n\n", BadForm::Parser, 3, "line 3: 'object' expected, found end of text"},
    {"DES1: TDES\nend\n", BadForm::Parser, 1, "line 1: 'object' expected, found 'DES1'"},
    {"object\n", BadForm::Parser, 2, "line 2: a component name or class name expected, found end of text"},
    {"object DES1:\nend\n", BadForm::Parser, 2, "line 2: a class name expected, found 'end'"},
    {"object DES1: TDES\n  CipherMode = OFB\n", BadForm::Parser, 3,
     "line 3: 'end' expected for the object of line 1, found end of text"},
    {"object DES1: TDES\n  CipherMode OFB\nend\n", BadForm::Parser, 2,
     "line 2: '=' expected after property CipherMode, found 'OFB'"},
    {"object DES1: TDES\n  CipherMode =\nend\n", BadForm::Parser, 3,
     "line 3: a value expected for property CipherMode on line 2"},
    {"object DES1: TDES\n  CipherMode = = OFB\nend\n", BadForm::Parser, 2,
     "line 2: a value expected for property CipherMode, found '='"},
    {"object DES1: TDES\n  CipherMode = end\n", BadForm::Parser, 2,
     "line 2: a value expected for property CipherMode, found 'end'"},
    {"object DES1: TDES\nend\nend\n", BadForm::Parser, 3, "line 3: end of text expected after the last 'end', found 'end'"},
    {"object DES1: TDES\nend\nobject DES2: TDES\nend\n", BadForm::Parser, 3,
     "line 3: end of text expected after the last 'end', found 'object'"},
    {"object DES1: TDES\n  Font.Name = 'x'\nend\n", BadForm::Parser, 2, "line 2: unexpected character '.'"},
    {"object DES1: TDES\n  Caption = 'open\nend\n", BadForm::Parser, 2, "line 2: unterminated string"},
    {"object DES1: TDES\n  Tag = #300\nend\n", BadForm::Parser, 2, "line 2: invalid character code #300"},
    {"object DES1: TDES\n  Tag = 99999999999999999999\nend\n", BadForm::Parser, 2,
     "line 2: number 99999999999999999999 out of range"},
    {"object DES1: TDES\n  Tag = 12ab\nend\n", BadForm::Parser, 2, "line 2: invalid number 12a"},
    {"object DES1: TDES\n  Tag = -\nend\n", BadForm::Parser, 2, "line 2: a number expected after '-'"},
    {"object DES1: TDES\n  Tag = [1, 2]\nend\n", BadForm::Parser, 2, "line 2: unexpected character '['"},
    {"object DES1: TDES\x01\nend\n", BadForm::Parser, 1, "line 1: unexpected character #1"},
    {"object DES1: TDES\n  inherited X: TDES\n  end\nend\n", BadForm::Parser, 2,
     "line 2: 'inherited' objects are not supported"},
    {"object DES1: TCipher\nend\n", BadForm::ClassNotFound, 1, "line 1: class TCipher not found"},
    {"object F: TLabel\n  object D: TNope\n  end\nend\n", BadForm::ClassNotFound, 2, "line 2: class TNope not found"},
    {"object DES1: TDES\n  Key = 'secret'\nend\n", BadForm::Read, 2, "line 2: property Key does not exist in class TDES"},
    {"object DES1: TDES\n  Name = 'DES2'\nend\n", BadForm::Read, 2, "line 2: property Name is not stored in forms"},
    {"object DES1: TDES\n  CipherMode = CTR\nend\n", BadForm::Read, 2,
     "line 2: invalid enumeration name 'CTR' for type TCipherMode"},
    {"object DES1: TDES\n  StringMode = CBC\nend\n", BadForm::Read, 2,
     "line 2: invalid enumeration name 'CBC' for type TStringMode"},
    {"object DES1: TDES\n  CipherMode = 3\nend\n", BadForm::Read, 2,
     "line 2: property TDES.CipherMode needs an enumeration name"},
    {"object DES1: TDES\n  CipherMode = 'OFB'\nend\n", BadForm::Read, 2,
     "line 2: property TDES.CipherMode needs an enumeration name"},
    {"object DES1: TDES\n  Tag = OFB\nend\n", BadForm::Read, 2, "line 2: property TDES.Tag needs an integer"},
    {"object L: TLabel\n  Caption = 5\nend\n", BadForm::Read, 2, "line 2: property TLabel.Caption needs a string"},
    {"object L: TLabel\n  Width = 128\nend\n", BadForm::Read, 2, "line 2: property TLabel.Width: 128 is out of range"},
    {"object DES1: TDES\n  CipherMode = OFB\n  ciphermode = ECB\nend\n", BadForm::Read, 3,
     "line 3: property CipherMode given twice"},
    {"object F: TLabel\n  object D: TDES\n  end\n  object D: TDES\n  end\nend\n", BadForm::Read, 4,
     "line 4: a component named D already exists"},
};

TEST_F(Forms, BadFormsRaiseErrorsThatNameTheLine) {
    for (const BadForm& bad : kBadForms) {
        SCOPED_TRACE(bad.text);
        try {
            Read(bad.text);
            ADD_FAILURE() << "no error";
        } catch (const Vcl::EFilerError& e) {
            EXPECT_EQ(e.what(), std::string(bad.message));
            EXPECT_EQ(e.Line(), bad.line);
            switch (bad.kind) {
            case BadForm::Parser: EXPECT_NE(dynamic_cast<const Vcl::EParserError*>(&e), nullptr); break;
            case BadForm::Read:
                EXPECT_NE(dynamic_cast<const Vcl::EReadError*>(&e), nullptr);
                EXPECT_EQ(dynamic_cast<const Vcl::EParserError*>(&e), nullptr);
                break;
            case BadForm::ClassNotFound: EXPECT_NE(dynamic_cast<const Vcl::EClassNotFound*>(&e), nullptr); break;
            }
        }
    }
}

TEST_F(Forms, AFailedReadLeavesTheOwnerAsItWas) {
    Vcl::TComponent form(nullptr);
    new Des::TDES(&form);
    form.Components(0)->SetName("DES1");
    const char* bad[] = {
        "object DES2: TDES\n  CipherMode = CTR\nend\n",                  // fails after creation
        "object L: TLabel\n  object D: TDES\n  end\n  Tag = x\nend\n",   // fails with a child made
        "object L: TLabel\n  object D: TDES\n  end\n  object D: TDES\n  end\nend\n",
        "object DES1: TDES\nend\n",                                        // the name is taken
        "object des1: TDES\nend\n",                                        // in another case too
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Vcl::ReadComponent(text, &form), Vcl::EReadError);
        EXPECT_EQ(form.ComponentCount(), 1);
    }
}

TEST_F(Forms, ObjectsNestOnlyToALimit) {
    std::string deep;
    for (int i = 0; i < Vcl::MaxFormDepth; ++i) deep += "object TLabel\n";
    for (int i = 0; i < Vcl::MaxFormDepth; ++i) deep += "end\n";
    const auto deepest = Read(deep);
    try {
        Read("object TLabel\n" + deep + "end\n");
        FAIL() << "no error";
    } catch (const Vcl::EParserError& e) {
        EXPECT_EQ(e.Line(), Vcl::MaxFormDepth + 1);
    }
    // The writer keeps to the same limit, so that what it writes reads back.
    EXPECT_EQ(Read(Vcl::WriteComponent(*deepest))->ComponentCount(), 1);
    Vcl::TComponent* innermost = deepest.get();
    while (innermost->ComponentCount() > 0) innermost = innermost->Components(0);
    new TLabel(innermost);
    EXPECT_THROW(Vcl::WriteComponent(*deepest), Vcl::EFilerError);
}

// A random tree of TLabel and TDES, built through the public setters only: names drawn from valid,
// invalid and clashing ones (a refused name is simply not taken), any bytes in captions, every Tag
// and Width range end, and mode bytes inside and outside their enumerations.
Vcl::TComponent* RandomTree(std::mt19937& rng, Vcl::TComponent* owner, int depth) {
    static const char* const names[] = {"", "A", "a", "DES1", "des1", "_x", "L2", "1bad", "has space", "it's", "a:b",
                                        "end", "Object", "\xC3\x84", "Injected: TDES\n end\n object X: TDES"};
    constexpr std::intptr_t tags[] = {0, 1, -1, std::numeric_limits<std::intptr_t>::min(),
                                      std::numeric_limits<std::intptr_t>::max()};
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    Vcl::TComponent* c = nullptr;
    if (below(2) == 0) {
        auto* label = new TLabel(owner);
        std::string caption(below(12), '\0');
        for (char& ch : caption) ch = static_cast<char>(rng());
        label->SetCaption(caption);
        label->SetWidth(static_cast<std::int8_t>(rng()));
        c = label;
    } else {
        auto* des = new Des::TDES(owner);
        des->SetCipherMode(static_cast<Des::TCipherMode>(below(8)));
        des->SetStringMode(static_cast<Des::TStringMode>(below(4)));
        c = des;
    }
    try {
        c->SetName(names[below(std::size(names))]);
    } catch (const Vcl::EComponentError&) {
    }
    c->SetTag(below(3) == 0 ? static_cast<std::intptr_t>(rng()) : tags[below(std::size(tags))]);
    if (depth < 3)
        for (std::size_t n = below(4); n > 0; --n) RandomTree(rng, c, depth + 1);
    return c;
}

TEST_F(Forms, EveryTreeThatCanBeBuiltReadsBackToTheSameText) {
    std::mt19937 rng(20260613);
    for (int i = 0; i < 300; ++i) {
        std::unique_ptr<Vcl::TComponent> tree(RandomTree(rng, nullptr, 0));
        const std::string text = Vcl::WriteComponent(*tree);
        SCOPED_TRACE(text);
        EXPECT_EQ(Vcl::WriteComponent(*Read(text)), text);
    }
}

// Messages repeat an identifier or a value only up to a sensible length.
TEST_F(Forms, MessagesCutLongIdentifiersAndValues) {
    const std::string big(1 << 20, 'x');
    const std::string digits(1 << 20, '7');
    const std::string cut = std::string(Vcl::MessageTextLimit, 'x') + "...";
    const std::string cut_digits = std::string(Vcl::MessageTextLimit, '7') + "...";
    const std::pair<std::string, std::string> cases[] = {
        {"object D: T" + big + "\nend\n", "line 1: class T" + cut.substr(1) + " not found"},
        {"object D: TDES\n  " + big + " = 1\nend\n", "line 2: property " + cut + " does not exist in class TDES"},
        {"object D: TDES\n  CipherMode = " + big + "\nend\n",
         "line 2: invalid enumeration name '" + cut + "' for type TCipherMode"},
        {"object D: TDES\n  Tag = " + digits + "\nend\n", "line 2: number " + cut_digits + " out of range"},
        {"object D: TDES\n  Tag = #" + digits + "\nend\n", "line 2: invalid character code #" + cut_digits},
        {"object D: TDES\n  " + big + " " + big + "\nend\n",
         "line 2: '=' expected after property " + cut + ", found '" + cut + "'"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Read(text);
            ADD_FAILURE() << "no error: " << message;
        } catch (const Vcl::EFilerError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

// A form text up to the size limit is read; one byte more fails before anything is parsed. The
// same for the number of objects.
TEST_F(Forms, ReadingStopsAtTheSizeAndObjectLimits) {
    std::string text = "object TLabel\nend\n";
    text.resize(Vcl::MaxFormTextSize, ' ');
    EXPECT_EQ(Read(text)->ComponentCount(), 0);
    text.push_back(' ');
    try {
        Read(text);
        ADD_FAILURE() << "no error";
    } catch (const Vcl::EParserError& e) {
        EXPECT_EQ(e.Line(), 0);
        EXPECT_STREQ(e.what(), "form text longer than the limit of 8388608 bytes");
    }

    std::string many = "object TLabel\n";
    for (int i = 1; i < Vcl::MaxFormObjects; ++i) many += "object TLabel end\n";
    EXPECT_EQ(Read(many + "end\n")->ComponentCount(), Vcl::MaxFormObjects - 1);
    try {
        Read(many + "object TLabel end\nend\n");
        ADD_FAILURE() << "no error";
    } catch (const Vcl::EParserError& e) {
        EXPECT_EQ(e.Line(), Vcl::MaxFormObjects + 1);
    }
}

}  // namespace
