/*
 * Pins down how a program path becomes a test name: both ends are trimmed, the folder is dropped,
 * and the rest is held to 255 bytes without splitting a UTF-8 character. A table covers trimming
 * and folders, and separate tests cover the cut, both through TestNameFromPath and directly on
 * TruncateUtf8. The last test applies the same reduction to the path of the running executable.
 */
#include "platform/system/ModulePath.h"
#include "platform/system/SysUtils.h"

#include "tests/common/ParamNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* description;
    std::string path;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.description;
}

class TestNameFromPathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TestNameFromPathTest, TrimsAndReducesToTheFileName) {
    EXPECT_EQ(sys::TestNameFromPath(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TestNameFromPathTest,
    ::testing::Values(
        NameCase{"plain", "/usr/bin/TestProgram", "TestProgram"},
        NameCase{"extension kept", "/opt/app/TestProgram.exe", "TestProgram.exe"},
        NameCase{"no folder", "TestProgram", "TestProgram"},
        NameCase{"blanks around", "  /tmp/x/TestProgram \t", "TestProgram"},
        NameCase{"control chars around", "\x01\n/tmp/x/Test\x7fProgram\r\n", "Test\x7fProgram"},
        NameCase{"DEL around", "\x7f/tmp/x/TestProgram\x7f", "TestProgram"},
        NameCase{"blanks inside kept", "/tmp/my dir/my test program", "my test program"},
        NameCase{"folder with blanks", " /tmp/a b/ c ", " c"}, NameCase{"empty", "", ""},
        NameCase{"only folder", "/tmp/dir/", ""}),
    testnames::ByDescription());

TEST(TestNameFromPath, CutsLongNamesTo255BytesOnACharacterBoundary) {
    // 'é' is two bytes: 127 of them make 254 bytes, so a 128th would split at byte 255.
    std::string name;
    for (int i = 0; i < 130; ++i) {
        name += "\xC3\xA9";
    }
    const std::string cut = sys::TestNameFromPath("/tmp/" + name);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(cut, name.substr(0, 254));

    const std::string ascii(300, 'a');
    EXPECT_EQ(sys::TestNameFromPath("/tmp/" + ascii), std::string(255, 'a'));

    // A three-byte character straddling the limit is dropped whole.
    const std::string euro = std::string(253, 'b') + "\xE2\x82\xAC" + "tail";
    // 253 + 3 = 256 bytes, one too many, so the cut goes back to 253 instead of keeping two bytes
    // of the character.
    EXPECT_EQ(sys::TestNameFromPath(euro), std::string(253, 'b'));
}

TEST(TruncateUtf8, KeepsShortTextAndNeverSplitsASequence) {
    EXPECT_EQ(sys::TruncateUtf8("abc", 255), "abc");
    EXPECT_EQ(sys::TruncateUtf8("abc", 2), "ab");
    EXPECT_EQ(sys::TruncateUtf8("a\xF0\x9F\x98\x80", 4), "a"); // 4-byte emoji does not fit
    EXPECT_EQ(sys::TruncateUtf8("a\xF0\x9F\x98\x80", 5), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(sys::TruncateUtf8("", 0), "");
}

TEST(ModuleFileName, NamesThisTestExecutable) {
    const std::string path = sys::ModuleFileName();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // This is the file name of the test binary, so renaming the build target means changing it
    // here too.
    EXPECT_EQ(sys::TestNameFromPath(path), "system_tests");
}

} // namespace
