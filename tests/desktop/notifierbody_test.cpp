// A notification's body as the desktop shows it: whole when short, else cut at a word (or
// between characters, never inside one a reader sees) and ended with an ellipsis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notifier.h"

namespace {

using vemba::Notifier;

std::wstring repeat(const std::wstring& piece, size_t times) {
    std::wstring text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

struct CutCase {
    const char* what;
    std::wstring body;
    std::wstring shown;
};

TEST(NotifierCutBody, KeepsShortBodiesWholeAndCutsLongOnesAtAWordWithAnEllipsis) {
    const std::wstring words = repeat(L"word ", 50);  // 250 characters
    const std::vector<CutCase> cases = {
        {"empty", L"", L""},
        {"short", L"hello", L"hello"},
        {"blanks around", L"  hello \t", L"hello"},
        {"tab inside", L"tab\there", L"tab\there"},
        {"line break", L"line one\nline two", L"line one line two"},
        {"blank lines", L"a\r\n\r\nb", L"a b"},
        {"blanks at the break", L"a  \n  b", L"a b"},
        {"only line breaks", L"\n\n", L""},
        {"unicode line separator", L"a\u2028b", L"a b"},
        {"exactly the limit", repeat(L"x", 200), repeat(L"x", 200)},
        {"one past, no blank", repeat(L"x", 201), repeat(L"x", 199) + L"\u2026"},
        {"words", words, repeat(L"word ", 39) + L"word\u2026"},
        {"word in the second half", repeat(L"a", 150) + L" " + repeat(L"b", 100),
         repeat(L"a", 150) + L"\u2026"},
        {"blanks before the cut", repeat(L"a", 150) + L"   " + repeat(L"b", 100),
         repeat(L"a", 150) + L"\u2026"},
        {"blank too early", L"ab " + repeat(L"c", 300), L"ab " + repeat(L"c", 196) + L"\u2026"},
        {"line breaks in a long body", repeat(L"line\n", 60), repeat(L"line ", 39) + L"line\u2026"},
        {"cyrillic words", repeat(L"\u043f\u0440\u0438\u0432\u0435\u0442 ", 40),
         repeat(L"\u043f\u0440\u0438\u0432\u0435\u0442 ", 27) +
             L"\u043f\u0440\u0438\u0432\u0435\u0442\u2026"},
        {"CJK without blanks", repeat(L"\u6f22", 300), repeat(L"\u6f22", 199) + L"\u2026"},
        {"emoji without blanks", repeat(L"\U0001F600", 300),
         repeat(L"\U0001F600", 199) + L"\u2026"},
        {"accent after the cut", repeat(L"x", 198) + L"e\u0301" + repeat(L"y", 10),
         repeat(L"x", 198) + L"\u2026"},
        {"joined emoji across the cut",
         repeat(L"x", 197) + L"\U0001F469\u200D\U0001F4BB" + repeat(L"y", 10),
         repeat(L"x", 197) + L"\u2026"},
        {"flag across the cut", repeat(L"x", 198) + L"\U0001F1E9\U0001F1EA" + repeat(L"y", 10),
         repeat(L"x", 198) + L"\u2026"},
        {"flag before the cut", repeat(L"x", 197) + L"\U0001F1E9\U0001F1EA" + repeat(L"y", 10),
         repeat(L"x", 197) + L"\U0001F1E9\U0001F1EA\u2026"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString shown = Notifier::CutBody(c.body);
        EXPECT_EQ(shown.ToStdWstring(), c.shown);
        EXPECT_LE(shown.length(), 200u);
    }
}

}  // namespace
