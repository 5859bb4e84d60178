// The settings file as users leave it: hand-edited, foreign, odd or not a file at all.
// Loading gives what the file means, or the defaults and a message; saving changes only
// the runner's own keys and never destroys a file it could not read.

#include "platform/runner/settings/SettingsStores.h"
#include "tests/common/Files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace GUITestRunner;

namespace {

// The temporary stream closes at the end of the statement, so the bytes are on file before a load
// that follows. Binary mode keeps them exactly as given, and an existing file is cut to nothing
// first.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each test gets a fresh temporary folder, deleted with the fixture. The native store is a file
// apart from it, found by NativeStorePath() without regard to dir_, so it needs its own cleaning
// up.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Without this, a store written by one test would be read by the next one that turns
    // UseNativeStore on. The result is ignored because a test that never wrote the store has
    // nothing to remove.
    void TearDown() override { std::remove(NativeStorePath().c_str()); }
    // Only builds the name and creates nothing, so Path() also serves for the tests that need the
    // file to be missing.
    std::string Path(const char* name = "dunit.ini") const {
        return dir_.filePath(name).toStdString();
    }

private:
    QTemporaryDir dir_;
};

// Ends in a newline, so keys can follow directly. It is a plain pointer, hence the std::string
// around it wherever text is appended.
constexpr const char* Config = "[GUITestRunner Config]\n";

} // namespace

// Each file: what loading it gives, and which of its lines a save must keep as they are.
TEST_F(SettingsFile, LoadsWhatTheFileMeansAndKeepsWhatIsNotOurs) {
    struct TCase {
        const char* Name;
        std::string Text;
        std::function<void(const TRunnerSettings&)> Check;
        // An entry may span several lines; it then also demands that they stay together and in
        // order. An empty list leaves only the reload to be checked.
        std::vector<std::string> Kept; // each must still stand in the saved file
    };
    const std::string placement = "Left=10\nTop=20\nWidth=500\nHeight=400\n";
    const std::vector<TCase> cases = {
        {"comments, foreign section, unknown key",
         "; my notes\n[Foreign]\nx=1\n\n" + std::string(Config) + "# size\n" + placement +
             "MyKey=mine\n",
         [](const TRunnerSettings& s) {
             EXPECT_EQ(s.Placement, (TPlacement{10, 20, 500, 400, false}));
         },
         {"; my notes\n[Foreign]\nx=1\n\n[GUITestRunner Config]\n# size\n", "MyKey=mine\n"}},
        {"byte-order mark",
         "\xEF\xBB\xBF" + std::string(Config) + "ShowTestedNode=0\n",
         [](const TRunnerSettings& s) { EXPECT_FALSE(s.Options.ShowTestedNode); },
         {"\xEF\xBB\xBF[GUITestRunner Config]\n"}},
        {"header without its ]",
         "[GUITestRunner Config\nErrorBoxVisible=0\n; end\n",
         [](const TRunnerSettings& s) { EXPECT_FALSE(s.Options.MessagePaneVisible); },
         {"[GUITestRunner Config\n", "; end\n"}},
        {"32-bit extremes",
         std::string(Config) + "Left=2147483000\nTop=-2147483648\n" +
             "Width=2147483647\nHeight=300\nPixelsPerInch=-96\n",
         [](const TRunnerSettings& s) {
             EXPECT_FALSE(s.Placement); // a width no screen has
             // A density below the valid range reads as 0, the same result as 100000 gives further
             // down.
             EXPECT_EQ(s.PixelsPerInch, 0);
         },
         {}},
        {"far positions are kept for placing later",
         std::string(Config) + "Left=-2147483648\nTop=2147483647\nWidth=1\nHeight=1\n",
         [](const TRunnerSettings& s) {
             // Both extremes are accepted as positions, and a size of 1 by 1 passes. So in the
             // case above it is the width alone that costs the placement.
             EXPECT_EQ(s.Placement, (TPlacement{-2147483648, 2147483647, 1, 1, false}));
         },
         {}},
        {"numbers past 32 bits and lists out of range",
         std::string(Config) + "Left=99999999999\nTop=0\nWidth=10\nHeight=10\n" +
             "TreeSplitter=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n" +
             "ResultSplitter=100,2000000\nFailureColumns=120,,80\nPixelsPerInch=100000\n",
         [](const TRunnerSettings& s) {
             // 99999999999 is past 2147483647, the largest 32-bit value. One bad number drops the
             // whole placement, although Top, Width and Height are fine.
             EXPECT_FALSE(s.Placement);
             // All 17 values are small, so it is their count that is refused. The list is dropped
             // whole, not cut to a permitted length.
             EXPECT_TRUE(s.TreeSplitter.empty());
             EXPECT_TRUE(s.ResultSplitter.empty());
             // The empty item between 120 and 80 makes the whole list void; it is neither skipped
             // nor read as 0.
             EXPECT_TRUE(s.FailureColumns.empty());
             EXPECT_EQ(s.PixelsPerInch, 0);
         },
         {}},
        {"density and columns",
         std::string(Config) + "PixelsPerInch=144\nFailureColumns=1,2\n",
         [](const TRunnerSettings& s) {
             EXPECT_EQ(s.PixelsPerInch, 144);
             EXPECT_EQ(s.FailureColumns, (std::vector<int>{1, 2}));
         },
         {}},
    };
    // All cases share one path; each write replaces what the case before it saved.
    for (const TCase& c : cases) {
        WriteFile(Path(), c.Text);
        const TLoadedSettings loaded = LoadSettings(Path());
        // Values out of range fall back without a message: Problem stays empty as long as the file
        // itself could be read.
        EXPECT_EQ(loaded.Problem, "") << c.Name;
        EXPECT_TRUE(loaded.CanOverwrite) << c.Name;
        c.Check(loaded.Settings);

        TRunnerSettings changed = loaded.Settings;
        // Flipping the loaded value, not setting a fixed one, gives the save a real change
        // whatever the file said.
        changed.Options.BreakOnFailures = !changed.Options.BreakOnFailures;
        changed.Selection = {{"Root/T", false}};
        ASSERT_EQ(SaveSettings(Path(), changed), "") << c.Name;
        const std::string saved = ReadFile(Path());
        for (const std::string& line : c.Kept) {
            EXPECT_NE(saved.find(line), std::string::npos) << c.Name << ":\n" << saved;
        }
        const TRunnerSettings again = LoadSettings(Path()).Settings;
        EXPECT_EQ(again.Options, changed.Options) << c.Name << ":\n" << saved;
        // Where the placement was refused on loading, this also shows that saving does not bring
        // it back in some other form.
        EXPECT_EQ(again.Placement, changed.Placement) << c.Name;
        EXPECT_EQ(again.Selection, changed.Selection) << c.Name;
    }
}

// Whatever stands where the file should be and cannot be read: the defaults, one sentence
// for the status bar, and neither a save nor the Auto-save choice overwrites it.
TEST_F(SettingsFile, WhatCannotBeReadIsNeverOverwritten) {
    struct TCase {
        const char* Name;
        // A failed ASSERT inside Make leaves only the lambda, not the test. The lstat after the
        // call stops the test if nothing was made.
        std::function<void(const std::string&)> Make;
    };
    const std::vector<TCase> cases = {
        {"a FIFO",
         [](const std::string& p) {
             // An ordinary blocking open for reading would hang here, as no writer ever comes.
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         }},
        {"a link to /dev/zero",
         [](const std::string& p) {
             // Reading to the end would never finish: the device has no end.
             ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0);
         }},
        {"a directory",
         [](const std::string& p) {
             ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
         }},
        {"a file past the cap",
         [](const std::string& p) {
             // The padding alone is as long as the cap, so the header and the key push the file
             // past it. AutoSave=0 stands complete before the padding, where a load that kept the
             // first part would pick it up.
             WriteFile(p, std::string(Config) + "AutoSave=0\n; " +
                              std::string(MaxSettingsFileSize, 'x') + "\n");
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        // A folder for each case, such as "0/dunit.ini", keeps a leftover FIFO or directory out of
        // the next case's way.
        const std::string folder = Path(std::to_string(i).c_str());
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/dunit.ini";
        c.Make(path);
        struct stat before {};
        // lstat looks at the link itself. With stat, the link case would compare /dev/zero with
        // itself and miss a replaced link.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);

        const TLoadedSettings loaded = LoadSettings(path);
        EXPECT_EQ(loaded.Settings.Options, TRunnerOptions()) << c.Name;
        EXPECT_FALSE(loaded.CanOverwrite) << c.Name;
        EXPECT_NE(loaded.Problem.find(path), std::string::npos) << c.Name << loaded.Problem;
        EXPECT_EQ(loaded.Problem.find('\n'), std::string::npos) << c.Name;

        // The save is tried although CanOverwrite is false: the save functions must refuse by
        // themselves, with a message, and not rely on the caller having looked.
        EXPECT_NE(SaveSettings(path, loaded.Settings), "") << c.Name;
        EXPECT_NE(SaveAutoSave(path, false), "") << c.Name;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << c.Name;
        // A new inode would betray a file put in place of the old one; mode and size catch other
        // changes.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.Name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.Name;
        EXPECT_EQ(after.st_size, before.st_size) << c.Name;
    }
}

TEST_F(SettingsFile, AMissingFileGivesDefaultsQuietlyAndIsCreatedBySaving) {
    const TLoadedSettings loaded = LoadSettings(Path());
    EXPECT_EQ(loaded.Problem, "");
    EXPECT_TRUE(loaded.CanOverwrite);
    EXPECT_EQ(loaded.Settings.Options, TRunnerOptions());
    ASSERT_EQ(SaveAutoSave(Path(), false), "");
    // Only the one key is written, under its header. The other options are not spelled out with
    // their defaults.
    EXPECT_EQ(ReadFile(Path()), "[GUITestRunner Config]\nAutoSave=0\n");
}

TEST_F(SettingsFile, TheAutoSaveChoiceAloneChangesOneLine) {
    // AutoSave stands in two sections, so a match on the key name alone would change the wrong
    // line as well.
    WriteFile(Path(), "; mine\n[GUITestRunner Config]\nAutoSave=1\nLeft=3\n[Other]\nAutoSave=1\n");
    ASSERT_EQ(SaveAutoSave(Path(), false), "");
    EXPECT_EQ(ReadFile(Path()),
              "; mine\n[GUITestRunner Config]\nAutoSave=0\nLeft=3\n[Other]\nAutoSave=1\n");
    EXPECT_FALSE(LoadSettings(Path()).Settings.Options.AutoSave);
}

// An unchanged file is not written again: its inode (and so any hard link) stays.
TEST_F(SettingsFile, SavingWhatTheFileHoldsLeavesItAlone) {
    // The file does not exist yet, so this save creates it; the second one then has exactly its
    // contents to write.
    ASSERT_EQ(SaveSettings(Path(), TRunnerSettings()), "");
    struct stat before {};
    ASSERT_EQ(::stat(Path().c_str(), &before), 0);
    ASSERT_EQ(SaveSettings(Path(), LoadSettings(Path()).Settings), "");
    struct stat after {};
    ASSERT_EQ(::stat(Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A settings file linked from elsewhere (a dot-files folder) stays a link.
TEST_F(SettingsFile, SavingThroughALinkWritesItsTarget) {
    WriteFile(Path("real.ini"), "; mine\n");
    ASSERT_EQ(::symlink(Path("real.ini").c_str(), Path().c_str()), 0);
    TRunnerSettings settings;
    settings.Options.BreakOnFailures = true;
    ASSERT_EQ(SaveSettings(Path(), settings), "");
    struct stat link {};
    // lstat again, since stat would follow the link and report a regular file either way.
    ASSERT_EQ(::lstat(Path().c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // rfind with position 0 tests for a prefix: the old text comes first, then a blank line, then
    // the new section.
    EXPECT_EQ(ReadFile(Path("real.ini")).rfind("; mine\n\n[GUITestRunner Config]\n", 0), 0u);
    EXPECT_TRUE(LoadSettings(Path()).Settings.Options.BreakOnFailures);
}

TEST_F(SettingsFile, UseTheFileBesideTheExecutableWhenNoOverrideIsSet) {
    // An empty path clears the override, which outlives a single test. It is cleared here to start
    // from a known state and again at the end for the tests that follow.
    SetSettingsFilePath({});
    EXPECT_EQ(SettingsFilePath(),
              QDir(QCoreApplication::applicationDirPath()).filePath("dunit.ini").toStdString());
    SetSettingsFilePath(Path());
    EXPECT_EQ(SettingsFilePath(), Path());
    SetSettingsFilePath({});
}

TEST_F(SettingsFile, KeepUseNativeStoreOnWhenTheFileSaysOnlyThatAndTheStoreIsEmpty) {
    // UseRegistry is the key in the file for Options.UseNativeStore. The empty store supplies no
    // options, so the flag has to survive from the file while the rest stay at their defaults.
    WriteFile(Path(), "[GUITestRunner Config]\nUseRegistry=1\n");
    const TLoadedSettings loaded = LoadSettings(Path());
    EXPECT_EQ(loaded.Problem, "");
    EXPECT_TRUE(loaded.Settings.Options.UseNativeStore);
    TRunnerOptions expected;
    expected.UseNativeStore = true;
    EXPECT_EQ(loaded.Settings.Options, expected);
}

// In the store each path is one key, its names escaped once (by TestPath), no more.
TEST_F(SettingsFile, TheNativeStoreHoldsTestPathsAsTheyAre) {
    // The slash inside "a/b" must not be taken for the separator between names, so TestPath
    // escapes it. A second escaping by the store would change the key and fail the search below.
    const std::string path = TestPath({"Root", "a/b", "back\\slash", "100%"});
    TRunnerSettings settings;
    settings.Options.UseNativeStore = true;
    settings.PixelsPerInch = 120;
    settings.FailureColumns = {150, 90};
    settings.Selection = {{path, false}, {"Root/T", true}};
    // The file's own selection goes too: the store's is the one that counts now.
    WriteFile(Path(), "; mine\n[GUITestRunner Config]\nLeft=5\nForeign=1\n"
                      "[GUITestRunner Selection]\nRoot/T=0\n");
    ASSERT_EQ(SaveSettings(Path(), settings), "");

    // The leading newline ties the match to the start of a line, so a longer key that merely ends
    // in this path does not count. The value 0 is the false in the selection.
    EXPECT_NE(ReadFile(NativeStorePath()).find("\n" + path + "=0\n"), std::string::npos)
        << ReadFile(NativeStorePath());
    // Left and the selection section are gone and the foreign lines remain, with UseRegistry=1 to
    // point the next load to the store.
    EXPECT_EQ(ReadFile(Path()), "; mine\n[GUITestRunner Config]\nForeign=1\nUseRegistry=1\n");
    const TRunnerSettings loaded = LoadSettings(Path()).Settings;
    EXPECT_EQ(loaded.Selection, settings.Selection);
    EXPECT_EQ(loaded.PixelsPerInch, 120);
    EXPECT_EQ(loaded.FailureColumns, settings.FailureColumns);

    // The Auto-save choice goes where the settings are.
    ASSERT_EQ(SaveAutoSave(Path(), false), "");
    EXPECT_FALSE(LoadSettings(Path()).Settings.Options.AutoSave);
    // The file is the same as before, so the choice just read back can only have come from the
    // store.
    EXPECT_EQ(ReadFile(Path()), "; mine\n[GUITestRunner Config]\nForeign=1\nUseRegistry=1\n");
}
