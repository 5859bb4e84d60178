// What the console shows of names, messages and echoed arguments: control characters and
// broken UTF-8 escaped, readable text untouched, and names that survive the round trip
// from --list back into --test.

#include "platform/console/TerminalText.h"
#include "platform/console/TextPrinter.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

using namespace TextTestRunner;

TEST(TerminalText, EscapesWhatATerminalWouldActOnAndNothingElse) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"TGeneric<int, 2>.Test-1 [a], \"q\" 'r' ]==]",
         "TGeneric<int, 2>.Test-1 [a], \"q\" 'r' ]==]"},
        {"Ünïcödé 名前 😀", "Ünïcödé 名前 😀"},
        {"red \x1b[31mtext", "red \\x1b[31mtext"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"tab\there\r\nline", "tab\\x09here\\x0d\\x0aline"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\xc2\\x9b31m"}, // the 8-bit CSI, valid UTF-8 yet a control
        {"lone \xC3 lead", "lone \\xc3 lead"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},
        {"overlong \xE0\x80\xAF slash", "overlong \\xe0\\x80\\xaf slash"}, // a 3-byte '/'
        {"overlong2 \xC0\xAF", "overlong2 \\xc0\\xaf"},
        {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
        {"past max \xF4\x90\x80\x80", "past max \\xf4\\x90\\x80\\x80"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalText(c.text), c.shown) << c.shown;
        EXPECT_EQ(FromTerminalText(c.shown), c.text) << c.shown;
    }
    EXPECT_EQ(TerminalText("two\nlines\x1b", true), "two\nlines\\x1b");
}

// Any bytes at all come back from what the terminal shows, and what it shows holds no
// control byte and only valid UTF-8.
TEST(TerminalText, RoundTripsAnyBytes) {
    std::mt19937 random(14);
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 12, '\0');
        for (char& c : text) {
            // Mostly the awkward bytes: controls, backslash, 'x', hex digits, lead bytes.
            const char pool[] = "\\x0aF\x1b\x7f\xc2\x9b\xe0\x80\xaf\xed\xf4\x90 A";
            c = random() % 4 == 0 ? static_cast<char>(random())
                                  : pool[random() % (sizeof pool - 1)];
        }
        const std::string shown = TerminalText(text);
        ASSERT_EQ(FromTerminalText(shown), text) << shown;
        for (const char c : shown) {
            const auto byte = static_cast<unsigned char>(c);
            ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << shown;
        }
    }
}

class TBrokenName : public TestFramework::TTestCase {
public:
    void TestX() { Fail("\x1b]0;pwned\x07 and \xE0\x80\xAF"); }
    PUBLISHED_TESTS(TBrokenName, TTestCase, TestX)
};

// The printer's lines carry the test's name, class and message escaped; only the line
// breaks that the printer itself indents stay.
TEST(TerminalText, ThePrinterEscapesNamesAndMessages) {
    auto root = std::make_shared<TestFramework::TTestSuite>("root");
    auto suite = std::make_shared<TestFramework::TTestSuite>("Evil\x1b[2J");
    suite->AddTest(TestFramework::TestSuiteOf<TBrokenName>());
    root->AddTest(suite);
    std::ostringstream out;
    TTextPrinter printer(out, false);
    TestFramework::TTestResult result;
    result.AddListener(&printer);
    result.Run(*root);
    const std::string text = out.str();
    EXPECT_NE(text.find("FAIL  Evil\\x1b[2J.TBrokenName.TestX ("), std::string::npos) << text;
    EXPECT_NE(text.find(": \\x1b]0;pwned\\x07 and \\xe0\\x80\\xaf\n"), std::string::npos) << text;
    for (const char c : text) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << text;
    }
}

} // namespace
