// SPDX-License-Identifier: MIT
// Outside text as both tools print it: controls and what is not UTF-8 spelled out byte by byte,
// well-formed UTF-8 (other than C1) as it came, a backslash doubled.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <random>
#include <string>

#include "tools/common/terminal_text.h"

namespace {

using Tools::ForTerminal;

TEST(TerminalText, SpellsOutControlsAndMalformedUtf8AndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string in;
        std::string shown;
    };
    const Case cases[] = {
        {"a plain name", "notes-2024.txt", "notes-2024.txt"},
        {"the title and clear of a mkfifo name", "S/f\033]0;owned\007\033[2J", "S/f\\x1b]0;owned\\x07\\x1b[2J"},
        {"line breaks, tab, NUL", std::string("a\nb\rc\td\0e", 9), "a\\x0ab\\x0dc\\x09d\\x00e"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 CSI as UTF-8", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
        {"C1 CSI as a lone byte", "a\x9b" "2J", "a\\x9b2J"},
        {"no-break space (not C1)", "a\xc2\xa0z", "a\xc2\xa0z"},
        {"two, three and four bytes", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x94\x91", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x94\x91"},
        {"Latin-1", "caf\xe9", "caf\\xe9"},
        {"overlong slash", "a\xc0\xaf", "a\\xc0\\xaf"},
        {"overlong in three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"cut short before a letter", "\xe2\x82z", "\\xe2\\x82z"},
        {"a stray continuation", "\x80z", "\\x80z"},
        {"a backslash", "a\\x1b", "a\\\\x1b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ForTerminal(c.in), c.shown) << c.name;
}

// Whatever the bytes, what comes out is UTF-8 (as the C library decodes it) without a control.
TEST(TerminalText, AnyBytesComeOutAsUtf8WithoutControls) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::mt19937 random(25);
    for (int round = 0; round < 2000; ++round) {
        std::string in(1 + random() % 24, '\0');
        for (char& c : in) c = static_cast<char>(round % 2 == 0 ? random() : 0x80 | random());
        const std::string out = ForTerminal(in);
        std::mbstate_t state{};
        for (std::size_t at = 0; at < out.size();) {
            wchar_t code = 0;
            const std::size_t n = std::mbrtowc(&code, out.data() + at, out.size() - at, &state);
            ASSERT_TRUE(n != static_cast<std::size_t>(-1) && n != static_cast<std::size_t>(-2) && n != 0)
                << "not UTF-8 at " << at << " of " << out;
            ASSERT_FALSE(code < 0x20 || (code >= 0x7f && code <= 0x9f)) << "a control at " << at << " of " << out;
            at += n;
        }
    }
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
