// Texts between the GUI and the engine: UTF-8 whatever the locale, peers' broken bytes shown
// as U+FFFD instead of losing the text, and nicks and descriptions cut to their fields without
// splitting a character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "guitest.h"
#include "textconv.h"

namespace {

const wxUniChar R(0xFFFD);

// The code points as a text.
wxString Text(std::initializer_list<wxUint32> codePoints) {
    wxString text;
    for (wxUint32 c : codePoints) text += wxUniChar(c);
    return text;
}

// The code points of text, for readable failures.
std::string CodePoints(const wxString& text) {
    std::string shown;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        shown += wxString::Format("U+%04X ", static_cast<unsigned>((*it).GetValue())).ToStdString();
    }
    return shown;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    wxString text;      // FromEngineText
    wxString nameText;  // FromEngineName
};

TEST(TextConversion, BytesFromPeersAreNeverLost) {
    const wxString polish = wxString::FromUTF8("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
    const std::vector<DecodeCase> cases = {
        {"empty", "", "", ""},
        {"ASCII", "plain", "plain", "plain"},
        {"two-byte letters", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", polish, polish},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9D\x84\x9E", Text({0x20AC, 0x1D11E}),
         Text({0x20AC, 0x1D11E})},
        {"the edges of the valid ranges",
         "\x7F\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         Text({0x7F, 0x80, 0xD7FF, 0xE000, 0xFFFF, 0x10FFFF}),
         Text({0x7F, 0x80, 0xD7FF, 0xE000, 0xFFFF, 0x10FFFF})},
        {"byte FF in the middle",
         "a\xFF"
         "b",
         "a" + wxString(R) + "b", "a" + wxString(R) + "b"},
        {"lone continuation byte",
         "a\x80"
         "b",
         "a" + wxString(R) + "b", "a" + wxString(R) + "b"},
        {"two-byte start before ASCII", "a\xC5z", "a" + wxString(R) + "z", "a" + wxString(R) + "z"},
        {"three-byte start before ASCII: one U+FFFD", "a\xE2\x82z", "a" + wxString(R) + "z",
         "a" + wxString(R) + "z"},
        {"four-byte start before ASCII", "\xF0\x9D\x84x", wxString(R) + "x", wxString(R) + "x"},
        {"broken start, then a good letter", "\xC5\xC5\xBC", Text({0xFFFD, 0x17C}),
         Text({0xFFFD, 0x17C})},
        // A character cut by the end: kept as U+FFFD in a text, dropped from a name.
        {"two-byte letter cut at the end", "abc\xC5", "abc" + wxString(R), "abc"},
        {"three-byte sign cut at the end", "abc\xE2\x82", "abc" + wxString(R), "abc"},
        {"four-byte sign cut at the end", "abc\xF0\x9D\x84", "abc" + wxString(R), "abc"},
        {"nothing but a cut character", "\xF0\x9F", wxString(R), ""},
        {"broken in the middle and cut at the end", "\xE2\x82\xE2\x82", Text({0xFFFD, 0xFFFD}),
         wxString(R)},
        // Bytes that cannot start a character are broken wherever they are.
        {"lone continuation byte at the end", "abc\x82", "abc" + wxString(R), "abc" + wxString(R)},
        {"byte FF at the end", "abc\xFF", "abc" + wxString(R), "abc" + wxString(R)},
        {"overlong slash, two bytes", "\xC0\xAF", Text({0xFFFD, 0xFFFD}), Text({0xFFFD, 0xFFFD})},
        {"overlong slash, three bytes", "\xE0\x80\xAF", wxString(R, 3), wxString(R, 3)},
        {"overlong slash, four bytes", "\xF0\x80\x80\xAF", wxString(R, 4), wxString(R, 4)},
        {"overlong DEL", "\xC1\xBF", wxString(R, 2), wxString(R, 2)},
        {"high surrogate", "\xED\xA0\x80", wxString(R, 3), wxString(R, 3)},
        {"low surrogate", "x\xED\xBF\xBF", "x" + wxString(R, 3), "x" + wxString(R, 3)},
        {"U+110000", "\xF4\x90\x80\x80", wxString(R, 4), wxString(R, 4)},
        {"lead byte F5", "\xF5\x80\x80\x80", wxString(R, 4), wxString(R, 4)},
        {"NUL bytes", std::string("a\0b\0", 4), Text({'a', 0, 'b', 0}), Text({'a', 0, 'b', 0})},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString text = vemba::FromEngineText(c.bytes);
        const wxString name = vemba::FromEngineName(c.bytes);
        EXPECT_EQ(text, c.text) << CodePoints(text);
        EXPECT_EQ(name, c.nameText) << CodePoints(name);
    }
}

TEST(TextConversion, TextsTravelInUtf8WhateverTheLocale) {
    const std::string utf8 =
        "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84 "
        "\xE2\x82\xAC\xF0\x9D\x84\x9E";
    const wxString text = wxString::FromUTF8("zażółć gęślą jaźń €𝄞");
    for (const char* name : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(name);
        guitest::ScopedLocale locale(name);
        ASSERT_TRUE(locale.ok());
        EXPECT_EQ(vemba::ToEngineText(text), utf8);
        EXPECT_EQ(vemba::FromEngineText(utf8), text);
        EXPECT_EQ(vemba::FromEngineName(utf8), text);
        EXPECT_EQ(vemba::ToEngineText("plain"), "plain");
        EXPECT_EQ(vemba::ToEngineText(Text({'a', 0, 'b'})), std::string("a\0b", 3));
    }
}

// Only a text with no UTF-8 form fails, and it fails whole: never a partial or empty send.
TEST(TextConversion, ALoneSurrogateHasNoUtf8Form) {
    struct Case {
        const char* name;
        wxString text;
        bool converts;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", "", true, ""},
        {"ASCII", "plain", true, "plain"},
        {"U+10FFFF", Text({0x10FFFF}), true, "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate", Text({'a', 0xD800, 'b'}), false, ""},
        {"lone low surrogate at the end", Text({'a', 0xDFFF}), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "left over";
        EXPECT_EQ(vemba::TryToEngineText(c.text, bytes), c.converts);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(vemba::ToEngineText(c.text), c.bytes);
    }
}

// Random bytes, mostly from the UTF-8 ranges so that valid, broken and cut characters mix:
// the text is never empty, holds no more characters than bytes, and always has a UTF-8
// form that reads back the same. Random valid texts come back byte for byte, as the
// toolkit's own encoder writes them.
TEST(TextConversion, RandomBytesAlwaysGiveAText) {
    std::mt19937 random(20240611);
    const std::vector<unsigned char> pool = {0x00, 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                             0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED,
                                             0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(1 + random() % 12, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random() % 2 ? pool[random() % pool.size()] : random() & 0xFF);
        }
        SCOPED_TRACE(testing::PrintToString(bytes));
        const wxString text = vemba::FromEngineText(bytes);
        ASSERT_FALSE(text.empty());
        ASSERT_LE(text.length(), bytes.size());
        std::string again;
        ASSERT_TRUE(vemba::TryToEngineText(text, again)) << CodePoints(text);
        ASSERT_EQ(vemba::FromEngineText(again), text);
        // A name differs at most by the U+FFFD of a character cut at the end.
        const wxString name = vemba::FromEngineName(bytes);
        ASSERT_TRUE(name == text || name + R == text) << CodePoints(name);
    }
    for (int round = 0; round < 3000; ++round) {
        wxString text;
        for (unsigned n = 1 + random() % 8; n > 0; --n) {
            wxUint32 c = random() % 0x110000;
            if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
            text += wxUniChar(c);
        }
        SCOPED_TRACE(CodePoints(text));
        const std::string bytes = vemba::ToEngineText(text);
        const wxScopedCharBuffer reference = text.utf8_str();
        ASSERT_EQ(bytes, std::string(reference.data(), reference.length()));
        ASSERT_EQ(vemba::FromEngineText(bytes), text);
        ASSERT_EQ(vemba::FromEngineName(bytes), text);
    }
}

// "ż" takes two bytes, "€" three and "𝄞" four: each straddling the 32nd byte is left out
// whole, and one that ends exactly there is kept.
TEST(TextConversion, NicksAreCutToTheNameFieldAtACharacterBoundary) {
    ASSERT_EQ(vemba::MaxNickBytes, 32u);
    const wxString z = wxString::FromUTF8("\xC5\xBC");
    const wxString euro = wxString::FromUTF8("\xE2\x82\xAC");
    const wxString clef = wxString::FromUTF8("\xF0\x9D\x84\x9E");
    struct Case {
        const char* name;
        wxString nick;
        wxString kept;
    };
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"32 ASCII", wxString('x', 32), wxString('x', 32)},
        {"33 ASCII", wxString('x', 33), wxString('x', 32)},
        {"2 bytes over 31..32", wxString('x', 31) + z, wxString('x', 31)},
        {"2 bytes ending at 32", wxString('x', 30) + z + "y", wxString('x', 30) + z},
        {"3 bytes over 30..32", wxString('x', 30) + euro, wxString('x', 30)},
        {"3 bytes over 31..33", wxString('x', 31) + euro, wxString('x', 31)},
        {"3 bytes ending at 32", wxString('x', 29) + euro + "y", wxString('x', 29) + euro},
        {"4 bytes over 29..32", wxString('x', 29) + clef, wxString('x', 29)},
        {"4 bytes over 30..33", wxString('x', 30) + clef, wxString('x', 30)},
        {"4 bytes over 31..34", wxString('x', 31) + clef, wxString('x', 31)},
        {"4 bytes ending at 32", wxString('x', 28) + clef + "y", wxString('x', 28) + clef},
        {"16 two-byte letters fit", wxString(z[0], 16), wxString(z[0], 16)},
        {"17 two-byte letters", wxString(z[0], 17), wxString(z[0], 16)},
        {"11 three-byte signs", wxString(euro[0], 11), wxString(euro[0], 10)},
        {"9 four-byte signs", wxString(clef[0], 9), wxString(clef[0], 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = vemba::ToEngineName(c.nick);
        EXPECT_EQ(sent, vemba::ToEngineText(c.kept));
        EXPECT_LE(sent.size(), vemba::MaxNickBytes);
        EXPECT_EQ(vemba::FromEngineName(sent), c.kept);
        EXPECT_EQ(vemba::CutEngineText(vemba::ToEngineText(c.nick), vemba::MaxNickBytes), sent);
    }
}

// Bytes that are no UTF-8 are cut byte by byte, never past the limit.
TEST(TextConversion, BrokenBytesAreCutByteByByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string cut;
    };
    const std::vector<Case> cases = {
        {"40 bytes FF", std::string(40, '\xFF'), std::string(32, '\xFF')},
        {"a broken start over the limit", std::string(31, 'x') + "\xE2\x82" + "y",
         std::string(31, 'x') + "\xE2"},
        {"lone continuation bytes", std::string(31, 'x') + "\x80\x80",
         std::string(31, 'x') + "\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vemba::CutEngineText(c.bytes, vemba::MaxNickBytes), c.cut);
    }
}

// In UTF-8, whatever the locale: "ż" is two bytes, "𝄞" four.
TEST(EngineDescription, IsCutToOneDatagramAtACharacterBoundary) {
    EXPECT_EQ(vemba::MaxDescriptionBytes, 4087u);
    const wxString z = wxString::FromUTF8("\xc5\xbc");
    const wxString clef = wxString::FromUTF8("\xf0\x9d\x84\x9e");
    struct Case {
        wxString text;
        size_t bytes;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"lunch", 5},
        {wxString('x', 4087), 4087},
        {wxString('x', 4088), 4087},
        {wxString('x', 100000), 4087},
        {wxString('x', 4086) + z, 4086},  // "ż" would end at byte 4088
        {wxString('x', 4085) + z, 4087},  // ... here it fits exactly
        {wxString('x', 4084) + clef + "y", 4084},
        {wxString('x', 4083) + clef, 4087},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.length());
        const std::string cut = vemba::ToEngineDescription(c.text);
        EXPECT_EQ(cut.size(), c.bytes);
        const std::string whole = vemba::ToEngineText(c.text);
        EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << "not a prefix";
        EXPECT_FALSE(vemba::FromEngineText(cut).empty() && !cut.empty()) << "a split character";
    }
}

}  // namespace
