#include "platform/runner/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    const std::string path = dir.filePath("dunit.ini").toStdString();
    TIniFile ini;
    ini.Write("GUITestRunner Config", "Width", "800");
    ini.Write("GUITestRunner Config", "Height", "600");
    ini.Write("GUITestRunner Selection", "prog/TSuite/TestA", "0");
    ini.Write("GUITestRunner Config", "Width", "900"); // replaced in place
    ASSERT_EQ(ini.Save(path), "");

    const auto loaded = TIniFile::Load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Text(), ini.Text());
    EXPECT_EQ(loaded->Read("GUITestRunner Config", "Width"), "900");
    EXPECT_EQ(loaded->Read("GUITestRunner Selection", "prog/TSuite/TestA"), "0");
    ASSERT_EQ(loaded->Sections().size(), 2u);
    EXPECT_EQ(loaded->Sections()[0].Entries[0].Key, "Width");
    EXPECT_EQ(loaded->Sections()[0].Entries[1].Key, "Height");
}

// Keys and values that would otherwise break the line structure survive a round trip.
TEST(IniFile, AwkwardKeysAndValuesRoundTrip) {
    const std::vector<std::string> texts = {
        "a=b",        "back\\slash", "new\nline", " leading blank", "trailing blank ",
        ";semicolon", "#hash",       "[bracket]", "tab\there",      "\\x41 literal",
        "",           "ünïcode ✓",   "x%2Fy/z"};
    TIniFile ini;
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
    const TIniFile ini = TIniFile::Parse("orphan=1\n"
                                         "; comment\n"
                                         "  [GUITestRunner Config]  \r\n"
                                         "garbage line\n"
                                         "=no key\n"
                                         "  Left = 12  \r\n"
                                         "[broken header\n"
                                         "Lost=1\n"
                                         "[GUITestRunner Config]\n"
                                         "Left=13\n"
                                         "\x01\x02\xff\n");
    EXPECT_EQ(ini.Read("GUITestRunner Config", "Left"), "13"); // the last one wins
    EXPECT_FALSE(ini.Read("GUITestRunner Config", "orphan"));
    EXPECT_FALSE(ini.Read("GUITestRunner Config", "Lost"));
    EXPECT_EQ(ini.Sections().size(), 1u);
}

TEST(IniFile, LoadOfAMissingOrUnreadableFileGivesNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(TIniFile::Load(dir.filePath("missing.ini").toStdString()));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    EXPECT_FALSE(TIniFile::Load(dir.filePath("folder.ini").toStdString()));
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
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[S]\nK=old\n");
    }
    EXPECT_NE(ini.Save((file + "/dunit.ini").toStdString()), "");
    EXPECT_EQ(ReadFile(file), "[S]\nK=old\n");
}
