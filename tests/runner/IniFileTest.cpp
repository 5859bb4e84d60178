// The INI file: escaping, forgiving parsing, and edits that leave every line they do not
// change exactly as the user wrote it.

#include "platform/runner/settings/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

using GUITestRunner::TIniFile;

namespace {

std::string ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
}

} // namespace

TEST(IniFile, SectionNamesWithBlanksAreWrittenAsTheyStand) {
    TIniFile ini;
    ini.Write("GUITestRunner Config", "AutoSave", "1");
    ini.Write("GUITestRunner Config", "Left", "40");
    ini.Write("Other", "Key", "Value");
    EXPECT_EQ(ini.Text(), "[GUITestRunner Config]\nAutoSave=1\nLeft=40\n\n[Other]\nKey=Value\n");
}

TEST(IniFile, RoundTripThroughAFileKeepsOrderAndValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath("dunit.ini");
    TIniFile ini;
    ini.Write("GUITestRunner Config", "Width", "800");
    ini.Write("GUITestRunner Config", "Height", "600");
    ini.Write("GUITestRunner Selection", "prog/TSuite/TestA", "0");
    ini.Write("GUITestRunner Config", "Width", "900"); // replaced in place
    // Save returns the reason it failed, so an empty string means success; the test stops here
    // otherwise, as the rest reads the file back.
    ASSERT_EQ(ini.Save(path.toStdString()), "");

    const TIniFile loaded = TIniFile::Parse(ReadFile(path));
    EXPECT_EQ(loaded.Text(), ini.Text());
    EXPECT_EQ(loaded.Read("GUITestRunner Config", "Width"), "900");
    EXPECT_EQ(loaded.Read("GUITestRunner Selection", "prog/TSuite/TestA"), "0");
    ASSERT_EQ(loaded.Sections().size(), 2u);
    // Width was written first and again last, yet stays entry 0: a rewrite keeps the key's
    // position.
    EXPECT_EQ(loaded.Sections()[0].Entries[0].Key, "Width");
    EXPECT_EQ(loaded.Sections()[0].Entries[1].Key, "Height");
}

// Keys and values that would otherwise break the line structure survive a round trip.
TEST(IniFile, AwkwardKeysAndValuesRoundTrip) {
    const std::vector<std::string> texts = {
        "a=b",        "back\\slash", "new\nline", " leading blank", "trailing blank ",
        ";semicolon", "#hash",       "[bracket]", "tab\there",      "\\x41 literal",
        "",           "ünïcode ✓",   "x%2Fy/z"};
    TIniFile ini;
    // Each text serves as both key and value, so an equals sign or a leading bracket is tried on
    // both sides of the separator. A line with nothing before its equals sign is no entry, so the
    // empty text is stored under the key "empty".
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string key = texts[i].empty() ? "empty" : texts[i];
        ini.Write("S", key, texts[i]);
    }
    const TIniFile parsed = TIniFile::Parse(ini.Text());
    for (const std::string& text : texts) {
        const std::string key = text.empty() ? "empty" : text;
        EXPECT_EQ(parsed.Read("S", key), text) << "key " << key;
    }
}

TEST(IniFile, ParsingSkipsWhatItCannotUnderstand) {
    // The orphan line comes before any header and belongs to no section. The repeated header adds
    // to the section already there, so there is one section with two Left entries, 12 and 13.
    // Blanks around the first header and key, and the CR at the line's end, must not become part
    // of a name.
    const TIniFile ini = TIniFile::Parse("orphan=1\n"
                                         "; comment\n"
                                         "  [GUITestRunner Config]  \r\n"
                                         "garbage line\n"
                                         "=no key\n"
                                         "  Left = 12  \r\n"
                                         "[GUITestRunner Config]\n"
                                         "Left=13\n"
                                         "; Left=14\n"
                                         "# Left=15\n"
                                         "\x01\x02\xff\n");
    EXPECT_EQ(ini.Read("GUITestRunner Config", "Left"), "13"); // the last one wins
    EXPECT_FALSE(ini.Read("GUITestRunner Config", "orphan"));
    EXPECT_FALSE(ini.Read("GUITestRunner Config", "garbage line"));
    ASSERT_EQ(ini.Sections().size(), 1u);
    // Comments and a line with no key are no entries, inside a section as before it.
    std::vector<std::string> keys;
    for (const auto& entry : ini.Sections()[0].Entries) {
        keys.push_back(entry.Key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Left", "Left"}));
}

// What a user's hand-made file holds must not hide the settings in it.
TEST(IniFile, AByteOrderMarkOrABrokenHeaderStillNamesTheSection) {
    const TIniFile marked = TIniFile::Parse("\xEF\xBB\xBF[GUITestRunner Config]\nLeft=7\n");
    EXPECT_EQ(marked.Read("GUITestRunner Config", "Left"), "7");
    // Without its closing bracket the header still names the section by the rest of its line, so 8
    // and 9 stay apart under their own names.
    const TIniFile broken = TIniFile::Parse("[GUITestRunner Config\nLeft=8\n[Other]\nLeft=9\n");
    EXPECT_EQ(broken.Read("GUITestRunner Config", "Left"), "8");
    EXPECT_EQ(broken.Read("Other", "Left"), "9");
}

// Each case: a file, the edits made to it, and the exact text it must hold afterwards.
TEST(IniFile, EditsChangeOnlyTheirOwnLines) {
    struct TCase {
        const char* Name;
        std::string Before;
        std::function<void(TIniFile&)> Edit;
        std::string After;
    };
    const auto setLeft = [](TIniFile& ini) {
        ini.Write("C", "Left", "5");
    };
    // A value equal to the stored one leaves its line untouched, spacing included. Where a key or
    // section repeats, the edit goes to the last one, because that is the one Read returns:
    // Left=1, Left=2 becomes Left=1, Left=5. A new key goes right after the last key of its part,
    // ahead of trailing comments, and takes CRLF in a CRLF file. A new section gets a blank line
    // before it, even when the old last line had no line break.
    const std::vector<TCase> cases = {
        {"nothing changed", "; mine\n[C]\n  Left = 5  \n", setLeft, "; mine\n[C]\n  Left = 5  \n"},
        {"comments, foreign section, unknown key",
         "; top\n[Foreign]\na=1\n\n[C]\n# note\nUnknown=x\nLeft=1\nTop=2\n; tail\n", setLeft,
         "; top\n[Foreign]\na=1\n\n[C]\n# note\nUnknown=x\nLeft=5\nTop=2\n; tail\n"},
        {"new key goes after the section's last key", "[C]\nTop=2\n; tail\n\n[D]\nx=1\n", setLeft,
         "[C]\nTop=2\nLeft=5\n; tail\n\n[D]\nx=1\n"},
        {"new section at the end", "[D]\nx=1", setLeft, "[D]\nx=1\n\n[C]\nLeft=5\n"},
        {"byte-order mark", "\xEF\xBB\xBF[C]\nLeft=1\n", setLeft, "\xEF\xBB\xBF[C]\nLeft=5\n"},
        {"broken header", "[C\nLeft=1\nwhat is this\n", setLeft, "[C\nLeft=5\nwhat is this\n"},
        {"CRLF lines", "[C]\r\nTop=2\r\n", setLeft, "[C]\r\nTop=2\r\nLeft=5\r\n"},
        {"repeated key: the line that counts", "[C]\nLeft=1\nLeft=2\n", setLeft,
         "[C]\nLeft=1\nLeft=5\n"},
        {"repeated section: its last part", "[C]\na=1\n[D]\n[C]\nb=2\n", setLeft,
         "[C]\na=1\n[D]\n[C]\nb=2\nLeft=5\n"},
        {"remove", "[C]\n; keep\nLeft=1\nTop=2\nLeft=3\n",
         [](TIniFile& ini) { ini.Remove("C", "Left"); }, "[C]\n; keep\nTop=2\n"},
        {"replace a section, keeping its comments", "[S]\na=0\n; mine\nb=0\n[T]\n",
         [](TIniFile& ini) {
             // The new key c takes the line where a stood; the line of b goes, and the comment
             // between them stays.
             ini.SetSection("S", {{"c", "1"}});
         },
         "[S]\nc=1\n; mine\n[T]\n"},
        {"emptied section goes", "[C]\nx=1\n\n[S]\na=0\n\n[T]\ny=2\n",
         [](TIniFile& ini) { ini.SetSection("S", {}); }, "[C]\nx=1\n\n[T]\ny=2\n"},
        {"emptied section with a comment stays", "[S]\n; mine\na=0\n",
         [](TIniFile& ini) { ini.SetSection("S", {}); }, "[S]\n; mine\n"},
        {"edits after a removal in the same part", "[C]\nLeft=1\nTop=2\nWidth=3\n[D]\n",
         [](TIniFile& ini) {
             // Removing Top moves Width up a line, so the writes that follow must find Width at
             // its new place and put Height below it, still ahead of [D].
             ini.Remove("C", "Top");
             ini.Write("C", "Width", "9");
             ini.Write("C", "Height", "4");
         },
         "[C]\nLeft=1\nWidth=9\nHeight=4\n[D]\n"},
        {"emptied section goes from every part", "[S]\na=0\n[C]\nx=1\n[S]\n\nb=0\n",
         [](TIniFile& ini) { ini.SetSection("S", {}); }, "[C]\nx=1\n"},
        {"emptied section written again goes to the end", "[S]\na=0\n[C]\nx=1\n",
         [](TIniFile& ini) {
             // Emptying S drops its header too, so the write finds no section to go into and
             // starts a new one after C.
             ini.SetSection("S", {});
             ini.Write("S", "b", "1");
         },
         "[C]\nx=1\n\n[S]\nb=1\n"},
    };
    for (const TCase& c : cases) {
        TIniFile ini = TIniFile::Parse(c.Before);
        c.Edit(ini);
        EXPECT_EQ(ini.Text(), c.After) << c.Name;
        // And what was written reads back.
        const TIniFile again = TIniFile::Parse(ini.Text());
        // Compares the edited object with a fresh parse of its own text, which catches entries
        // that no longer match the lines. Both sides go through Read, so a repeated key is
        // compared by its last value.
        for (const TIniFile::TSection& section : ini.Sections()) {
            for (const TIniFile::TEntry& entry : section.Entries) {
                EXPECT_EQ(again.Read(section.Name, entry.Key), ini.Read(section.Name, entry.Key))
                    << c.Name << ": " << entry.Key;
            }
        }
    }
}

// Edits after edits: line positions stay right when keys come and go.
TEST(IniFile, RepeatedEditsKeepLinePositionsRight) {
    // Removing a shifts the later lines up by one, adding e pushes [D] down again, and putting f
    // and g in place of d lengthens that section. The writes to b and g come last, so they would
    // land on a wrong line if an earlier shift had been missed.
    TIniFile ini = TIniFile::Parse("[C]\na=1\n; between\nb=2\nc=3\n[D]\nd=4\n");
    ini.Remove("C", "a");
    ini.Write("C", "c", "30");
    ini.Write("C", "e", "5");
    ini.Write("D", "d", "40");
    ini.SetSection("D", {{"f", "6"}, {"g", "7"}});
    ini.Write("C", "b", "20");
    ini.Write("D", "g", "70");
    EXPECT_EQ(ini.Text(), "[C]\n; between\nb=20\nc=30\ne=5\n[D]\nf=6\ng=70\n");
}

TEST(IniFile, AFailedSaveLeavesTheOldFileWholeAndSaysWhy) {
    QTemporaryDir dir;
    // A folder where the file should go: the write cannot replace it.
    const QString blocked = dir.filePath("blocked");
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    TIniFile ini;
    ini.Write("S", "K", "V");
    EXPECT_NE(ini.Save(blocked.toStdString()), "");

    // A parent that is a file: nothing can be created below it.
    const QString file = dir.filePath("plain");
    {
        // The block closes the file before Save and ReadFile use its path, so its text is written
        // out by then.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[S]\nK=old\n");
    }
    // The path runs through a regular file, so no folder can exist there to hold dunit.ini; the
    // failed attempt must leave the text of that file as it was.
    EXPECT_NE(ini.Save((file + "/dunit.ini").toStdString()), "");
    EXPECT_EQ(ReadFile(file), "[S]\nK=old\n");
}
