#include "platform/system/TextEscapes.h"
#include "platform/system/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each destination escapes a byte as \xhh in lower case, and each reader takes either case
// (a settings file written before, a name typed back by hand).
TEST(TextEscapes, EveryDestinationWritesOneHexCaseAndEveryReaderTakesBoth) {
    EXPECT_EQ(sys::TerminalText("\x1B"), "\\x1b");
    EXPECT_EQ(sys::EscapeEventField("\x1B"), "\\x1b");
    EXPECT_EQ(sys::EscapeSettingsText("\x1B"), "\\x1b");
    // DEL is a control byte too: written raw, a terminal showing the file shows nothing.
    EXPECT_EQ(sys::EscapeEventField("del\x7F"), "del\\x7f");
    EXPECT_EQ(sys::EscapeSettingsText("del\x7F"), "del\\x7f");
    for (const char* escaped : {"\\x1b", "\\x1B"}) {
        EXPECT_EQ(sys::DecodeBackslashEscapes(escaped), "\x1B") << escaped;
        EXPECT_EQ(sys::UnescapeEventField(escaped), std::optional<std::string>("\x1B")) << escaped;
    }
}

TEST(TextEscapes, EachEscapeReadsBackAsItsText) {
    const std::string text = " a\\b=c\td\ne\rf\x01g\x7Fh \xC3\xA9 ;#[";
    EXPECT_EQ(sys::UnescapeEventField(sys::EscapeEventField(text)), text);
    EXPECT_EQ(sys::DecodeBackslashEscapes(sys::EscapeSettingsText(text)), text);
    EXPECT_EQ(sys::DecodeBackslashEscapes(sys::TerminalText(text)), text);
}

TEST(TextEscapes, AnEventFieldWithABrokenEscapeOrARawControlByteIsRefused) {
    for (const char* broken : {"\\", "a\\q", "\\x4", "\\xg0", "tab\there", "del\x7F"}) {
        EXPECT_EQ(sys::UnescapeEventField(broken), std::nullopt) << broken;
    }
}

TEST(FolderOf, IsTheFolderByTheTextAlone) {
    EXPECT_EQ(sys::FolderOf("a/b/c.xml"), "a/b");
    EXPECT_EQ(sys::FolderOf("/c.xml"), "/");
    EXPECT_EQ(sys::FolderOf("c.xml"), ".");
    EXPECT_EQ(sys::FolderOf("a/"), "a");
}

} // namespace
