// The runner's settings: the file format, saving, restoring, auto-saving, the native
// store, and settings that are bad in every way a user's disk can make them.

#include "RunnerFixture.h"
#include "tests/common/Files.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace RunnerTests;
using GUITestRunner::TGUITestRunner;
using GUITestRunner::TRunnerSettings;

namespace {

// Checks the runner's settings first as pure text, encoding and decoding them with no window, then
// through whole windows that load and save real files. The window tests share one path: a file is
// written by hand or by a save, NewRunner opens a window on it, and FreeRunner closes the window,
// which writes the file again while auto-save is on. A second window, or the file's text, then
// shows what was kept. The tests name tree nodes by number, node 3 being Root/TFakeTests/TestPass
// and node 4 TestFail, so they depend on the order of the fixture's tree.
void WriteSettingsFile(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Several tests can leave a native store on disk; it is removed after each one, so that no test
// starts with the settings of another.
class RunnerSettings : public RunnerFixture {
protected:
    void TearDown() override {
        // The result is ignored on purpose: most tests never make a store, and removing a file
        // that is not there merely fails.
        std::remove(GUITestRunner::NativeStorePath().c_str());
        RunnerFixture::TearDown();
    }
};

} // namespace

TEST(SettingsFormat, EncodeAndDecodeRoundTrip) {
    TRunnerSettings settings;
    // A window may stand partly past the left edge, so a negative Left has to survive the trip
    // through text.
    settings.Placement = GUITestRunner::TPlacement{-20, 30, 640, 480, true};
    // The splitters and column lists all hold different numbers, so two keys swapped in the
    // encoder or decoder would show up below.
    settings.TreeSplitter = {300, 200};
    settings.ResultSplitter = {120, 80};
    settings.PicturesSplitter = {450, 350};
    settings.PixelsPerInch = 144;
    settings.FailureColumns = {180, 90, 300, 450};
    settings.TreeColumns = {95};
    settings.Options.AutoSave = false;
    settings.Options.UseNativeStore = false;
    settings.Options.HideTestNodesOnOpen = true;
    settings.Options.ShowTestedNode = false;
    settings.Options.BreakOnFailures = true;
    settings.Options.MessagePaneVisible = false;
    settings.Options.PicturesPaneVisible = false;
    // The second path already holds an escape. It must come back as %2F, neither decoded to a
    // slash nor escaped again to %252F. Its value is true, which shows that the format carries
    // checked entries as well as unchecked ones.
    settings.Selection = {{"prog/TSuite/TestA", false}, {"prog/a%2Fb", true}};

    const auto ini = GUITestRunner::EncodeSettings(settings);
    ASSERT_NE(ini.FindSection("GUITestRunner Config"), nullptr);
    // Going through Text and Parse, instead of decoding the object in memory, also tests how
    // values are written as lines and read back.
    const TRunnerSettings back =
        GUITestRunner::DecodeSettings(GUITestRunner::TIniFile::Parse(ini.Text()));
    EXPECT_EQ(back.Placement, settings.Placement);
    EXPECT_EQ(back.TreeSplitter, settings.TreeSplitter);
    EXPECT_EQ(back.ResultSplitter, settings.ResultSplitter);
    EXPECT_EQ(back.PicturesSplitter, settings.PicturesSplitter);
    EXPECT_EQ(back.PixelsPerInch, settings.PixelsPerInch);
    EXPECT_EQ(back.FailureColumns, settings.FailureColumns);
    EXPECT_EQ(back.TreeColumns, settings.TreeColumns);
    EXPECT_EQ(back.Options, settings.Options);
    EXPECT_EQ(back.Selection, settings.Selection);
}

// The save dialogs' folder: an absolute path of any bytes but NUL, shorter than the system's
// path limit, read back as written; anything else in a file is no folder at all, and a
// window's folder that is none of these is not written.
TEST(SettingsFormat, TheSaveFolderIsKeptOnlyWhenItCanBeOne) {
    // The lengths sit on either side of the limit: a slash and 4094 letters make 4095 bytes and
    // are kept, one letter more makes 4096 and is refused. The NUL case gives its length of 4
    // explicitly; without it the string would end at "/a", which is a good path and would be kept.
    const struct {
        std::string Value;
        bool Kept;
    } cases[] = {
        {"/home/ann/results", true},
        {"/", true},
        {"/a b/=\\x/%25/\xc3\xa9", true},
        {"/" + std::string(4094, 'x'), true},
        {"/" + std::string(4095, 'x'), false},
        {"results", false},
        {"./results", false},
        {"~/results", false},
        {"", false},
        {std::string("/a\0b", 4), false},
    };
    for (const auto& c : cases) {
        GUITestRunner::TIniFile ini;
        // Written straight into the ini, past EncodeSettings, so that bad values reach the decoder
        // at all.
        ini.Write("GUITestRunner Config", "SaveFolder", c.Value);
        const TRunnerSettings read =
            GUITestRunner::DecodeSettings(GUITestRunner::TIniFile::Parse(ini.Text()));
        // The failure message is cut to 40 bytes because the longest values run to 4096.
        EXPECT_EQ(read.SaveFolder, c.Kept ? std::optional<std::string>(c.Value) : std::nullopt)
            << c.Value.substr(0, 40);
        // The same value now goes the other way: a window holding a bad folder must leave the key
        // out altogether.
        TRunnerSettings settings;
        settings.SaveFolder = c.Value;
        const auto written =
            GUITestRunner::EncodeSettings(settings).Read("GUITestRunner Config", "SaveFolder");
        EXPECT_EQ(written.has_value(), c.Kept) << c.Value.substr(0, 40);
        if (written) {
            EXPECT_EQ(std::string(*written), c.Value);
        }
    }
}

TEST(SettingsFormat, PathsKeepSeparatorsInsideNamesApart) {
    // The percent sign has to be escaped too, or a test really named "a%2Fb" would get the same
    // path as one named "a/b".
    EXPECT_EQ(GUITestRunner::TestPath({"my prog", "a/b", "100%"}), "my prog/a%2Fb/100%25");
    // The first is one name and gives "a%2Fb", the second is two levels and gives "a/b". If they
    // were equal, unchecking one test would uncheck the other.
    EXPECT_NE(GUITestRunner::TestPath({"a/b"}), GUITestRunner::TestPath({"a", "b"}));
}

// Whatever is wrong with the file, loading gives the defaults (for what is wrong).
TEST_F(RunnerSettings, BadFilesGiveDefaults) {
    // Make receives the path of dunit.ini inside a folder that already exists, and Name serves
    // both as that folder's name and as the label of a failure.
    struct TCase {
        const char* Name;
        std::function<void(const std::string& path)> Make;
    };
    const std::vector<TCase> cases = {
        {"missing",
         [](const std::string&) {
         }},
        {"a folder",
         [](const std::string& path) {
             // This makes dunit.ini itself a folder, so the path exists but cannot be read as a
             // file.
             QDir().mkpath(QString::fromStdString(path));
         }},
        {"binary garbage",
         [](const std::string& path) {
             // The length is passed because the first byte is NUL, which would otherwise end the
             // text at once and leave an empty file.
             WriteSettingsFile(path, std::string("\x00\xff\xfe[\x01]=\n\x80", 10));
         }},
        {"bad values", [](const std::string& path) {
             // Top=1 is a good value among bad ones: a placement counts only as a whole, so it is
             // dropped with the rest. In the same way one negative size spoils the whole splitter
             // list, and a selection value that is no boolean leaves no entry.
             WriteSettingsFile(path, "[GUITestRunner Config]\nLeft=abc\nTop=1\nWidth=0\nHeight=-5\n"
                                     "AutoSave=maybe\nShowTestedNode=\nTreeSplitter=1,-2\n"
                                     "ResultSplitter=x\n[GUITestRunner Selection]\nRoot=perhaps\n");
         }}};
    const TRunnerSettings defaults;
    for (const TCase& c : cases) {
        const std::string path = Dir(c.Name) + "/dunit.ini";
        QDir().mkpath(QString::fromStdString(Dir(c.Name)));
        c.Make(path);
        const TRunnerSettings loaded = GUITestRunner::LoadSettings(path).Settings;
        EXPECT_EQ(loaded.Options, defaults.Options) << c.Name;
        EXPECT_FALSE(loaded.Placement) << c.Name;
        EXPECT_TRUE(loaded.TreeSplitter.empty()) << c.Name;
        EXPECT_TRUE(loaded.ResultSplitter.empty()) << c.Name;
        EXPECT_TRUE(loaded.Selection.empty()) << c.Name;

        // And a window opens on them.
        GUITestRunner::SetSettingsFilePath(path);
        TGUITestRunner& form = NewRunner();
        EXPECT_EQ(form.Options(), defaults.Options) << c.Name;
        // With no selection read, a test is checked.
        EXPECT_TRUE(form.Model().Checked(3)) << c.Name;
        FreeRunner(form);
        GUITestRunner::SetSettingsFilePath(SettingsPath);
    }
}

TEST_F(RunnerSettings, SavedSettingsAreRestoredByTheNextWindow) {
    {
        TGUITestRunner& form = NewRunner();
        form.Show();
        form.SetBounds(50, 60, 700, 500);
        // Only the proportion is compared later, 200 of 430, as the splitter may share out its
        // real width differently.
        form.Window()->findChild<QSplitter*>("TreeSplitter")->setSizes({200, 230});
        form.Action("HideTestNodesOnOpenAction")->setChecked(true);
        form.Action("ShowTestedNodeAction")->setChecked(false);
        form.Action("ErrorBoxVisibleAction")->setChecked(false);
        form.Model().SetChecked(4, false); // Root/TFakeTests/TestFail
        ASSERT_TRUE(form.SaveConfiguration()) << form.StatusMessage().toStdString();
        // Turning auto-save off is itself kept at once; what changes after it is not saved.
        form.Action("AutoSaveAction")->setChecked(false);
        // Changed after auto-save went off, so closing the window must not write it; the next
        // window has to find node 5 checked.
        form.Model().SetChecked(5, false);
        FreeRunner(form);
    }
    const std::string text = ReadFile(SettingsPath);
    // A find from the back limited to position 0 asks whether the text starts with the section.
    EXPECT_EQ(text.rfind("[GUITestRunner Config]\n", 0), 0u) << text;
    // The unchecked test has to follow the section's heading directly, so no checked node was
    // written ahead of it.
    EXPECT_NE(text.find("\n[GUITestRunner Selection]\nRoot/TFakeTests/TestFail=0\n"),
              std::string::npos)
        << text;
    // The explicit save came while auto-save was still on, so this 0 can only come from the
    // action's own write.
    EXPECT_NE(text.find("AutoSave=0\n"), std::string::npos) << text;

    TGUITestRunner& form = NewRunner();
    form.Show();
    EXPECT_EQ(form.Window()->geometry(), QRect(50, 60, 700, 500));
    // The panes keep their proportions (the window's frame may differ by a few pixels).
    const QList<int> sizes = form.Window()->findChild<QSplitter*>("TreeSplitter")->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // 200 / 430 is about 0.465, so anything from roughly 0.445 to 0.485 passes.
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 200.0 / 430, 0.02);
    EXPECT_TRUE(form.Options().HideTestNodesOnOpen);
    EXPECT_FALSE(form.Options().ShowTestedNode);
    EXPECT_FALSE(form.Options().MessagePaneVisible);
    EXPECT_TRUE(form.MessagePane()->isHidden());
    EXPECT_FALSE(form.Action("AutoSaveAction")->isChecked());
    EXPECT_FALSE(form.Model().Checked(4));
    EXPECT_TRUE(form.Model().Checked(5));
}

TEST_F(RunnerSettings, AutoSaveWritesWhenTheWindowIsFreedAndOnlyThen) {
    {
        TGUITestRunner& form = NewRunner();
        // Nothing is saved explicitly here; the write comes from closing, with auto-save on by
        // default.
        form.Action("BreakOnFailuresAction")->setChecked(true);
        FreeRunner(form);
    }
    EXPECT_NE(ReadFile(SettingsPath).find("BreakOnFailures=1"), std::string::npos);
    {
        TGUITestRunner& form = NewRunner();
        form.Action("AutoSaveAction")->setChecked(false);
        form.Action("BreakOnFailuresAction")->setChecked(false);
        ASSERT_TRUE(form.SaveConfiguration());
        // Differs from the 0 just saved. If closing wrote the file in spite of auto-save being
        // off, it would hold BreakOnFailures=1.
        form.Action("BreakOnFailuresAction")->setChecked(true);
        FreeRunner(form);
    }
    EXPECT_NE(ReadFile(SettingsPath).find("BreakOnFailures=0"), std::string::npos);
    EXPECT_NE(ReadFile(SettingsPath).find("AutoSave=0"), std::string::npos);
}

TEST_F(RunnerSettings, RestoreSavedBringsBackTheSavedState) {
    TGUITestRunner& form = NewRunner();
    ASSERT_TRUE(form.SaveConfiguration());
    form.Action("ShowTestedNodeAction")->setChecked(false);
    form.Model().SetChecked(3, false);
    form.Action("RestoreSavedAction")->trigger();
    EXPECT_TRUE(form.Options().ShowTestedNode);
    // The option and its menu action are checked separately, since restoring has to bring both
    // back in step.
    EXPECT_TRUE(form.Action("ShowTestedNodeAction")->isChecked());
    EXPECT_TRUE(form.Model().Checked(3));
}

TEST_F(RunnerSettings, TheNativeStoreHoldsEverythingWhenChosen) {
    {
        TGUITestRunner& form = NewRunner();
        form.Action("UseRegistryAction")->setChecked(true);
        form.Action("BreakOnFailuresAction")->setChecked(true);
        form.Model().SetChecked(4, false);
        ASSERT_TRUE(form.SaveConfiguration()) << form.StatusMessage().toStdString();
        FreeRunner(form);
    }
    // The file only says where the settings are.
    EXPECT_EQ(ReadFile(SettingsPath), "[GUITestRunner Config]\nUseRegistry=1\n");
    const auto store = GUITestRunner::TIniFile::Parse(ReadFile(GUITestRunner::NativeStorePath()));
    EXPECT_EQ(store.Read("GUITestRunner Config", "BreakOnFailures"), "1");
    EXPECT_EQ(store.Read("GUITestRunner Config", "UseRegistry"), "1");
    ASSERT_NE(store.FindSection("GUITestRunner Selection"), nullptr);
    // Only node 4 was unchecked, so a single entry means that checked tests are not listed.
    EXPECT_EQ(store.FindSection("GUITestRunner Selection")->Entries.size(), 1u);

    TGUITestRunner& form = NewRunner();
    EXPECT_TRUE(form.Options().UseNativeStore);
    EXPECT_TRUE(form.Options().BreakOnFailures);
    EXPECT_FALSE(form.Model().Checked(4));
    EXPECT_TRUE(form.Model().Checked(3));

    // Switching back writes the file in full again.
    form.Action("UseRegistryAction")->setChecked(false);
    ASSERT_TRUE(form.SaveConfiguration());
    // This value came from the native store, so finding it in the file shows that the settings
    // moved back with the choice.
    EXPECT_NE(ReadFile(SettingsPath).find("BreakOnFailures=1"), std::string::npos);
}

TEST_F(RunnerSettings, AFolderThatCannotBeWrittenGivesAMessageAndLosesNothingElse) {
    // The folder is a plain file: nothing can be written below it, not even by root.
    const std::string blocker = Dir("not-a-folder");
    WriteSettingsFile(blocker, "x");
    GUITestRunner::SetSettingsFilePath(blocker + "/dunit.ini");
    TGUITestRunner& form = NewRunner();
    form.Action("BreakOnFailuresAction")->setChecked(true);
    EXPECT_FALSE(form.SaveConfiguration());
    // The file and the system's reason.
    const std::string path = blocker + "/dunit.ini";
    const std::string reason = std::strerror(ENOTDIR);
    EXPECT_TRUE(form.StatusMessage().contains(QString::fromStdString(path)))
        << form.StatusMessage().toStdString();
    EXPECT_TRUE(form.StatusMessage().contains(QString::fromStdString(reason)));
    EXPECT_TRUE(form.Options().BreakOnFailures);
    form.RunSelected();
    // The failed save must not stop the tests from running.
    EXPECT_EQ(form.LastResult()->RunCount(), 6);
    EXPECT_EQ(ReadFile(blocker), "x");
    // The auto-save at close fails too: the window is going, so a box says so.
    FreeRunner(form);
    ASSERT_EQ(ErrorBoxes.size(), 1u);
    EXPECT_NE(ErrorBoxes[0].find(path), std::string::npos) << ErrorBoxes[0];
    EXPECT_NE(ErrorBoxes[0].find(reason), std::string::npos) << ErrorBoxes[0];
    ErrorBoxes.clear();
}

TEST_F(RunnerSettings, APlacementOffEveryScreenComesBackOnScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One lies off to the upper left, one is off to the right only, and one starts on screen but
    // is far too large, so it has to be shrunk as well as moved.
    const std::vector<std::string> placements = {"Left=-5000\nTop=-5000\nWidth=400\nHeight=300\n",
                                                 "Left=90000\nTop=20\nWidth=400\nHeight=300\n",
                                                 "Left=10\nTop=10\nWidth=100000\nHeight=100000\n"};
    for (const std::string& placement : placements) {
        WriteSettingsFile(SettingsPath, "[GUITestRunner Config]\n" + placement);
        TGUITestRunner& form = NewRunner();
        const QRect bounds(form.Left(), form.Top(), form.Width(), form.Height());
        EXPECT_TRUE(screen.contains(bounds)) << placement;
        // Guards against a window that fits on the screen only because it was squashed to almost
        // nothing.
        EXPECT_GT(bounds.width(), 50) << placement;
        FreeRunner(form);
        // Removed after the window is freed, because closing auto-saves and would write the file
        // again.
        QFile::remove(QString::fromStdString(SettingsPath));
    }
    // One that is on screen stays where it was.
    WriteSettingsFile(SettingsPath,
                      "[GUITestRunner Config]\nLeft=15\nTop=25\nWidth=400\nHeight=300\n");
    TGUITestRunner& form = NewRunner();
    EXPECT_EQ(QRect(form.Left(), form.Top(), form.Width(), form.Height()), QRect(15, 25, 400, 300));
}

TEST_F(RunnerSettings, SelectionsOfTestsThatNoLongerExistAreIgnored) {
    // The entries fail to match at different levels: a missing suite, a missing test in a suite
    // that exists, and another root whose tail does match. The last one is real and shows that bad
    // entries do not stop the good ones from being applied.
    WriteSettingsFile(SettingsPath, "[GUITestRunner Config]\nAutoSave=1\n"
                                    "[GUITestRunner Selection]\n"
                                    "Root/TGone/TestX=0\n"
                                    "Root/TFakeTests/TestGone=0\n"
                                    "Other root/TFakeTests=0\n"
                                    "Root/TFakeTests/TestPass=0\n");
    TGUITestRunner& form = NewRunner();
    for (int node = 0; node < form.Model().NodeCount(); ++node) {
        // Node 3 alone is unchecked; its parents stay checked although one of their tests is not.
        EXPECT_EQ(form.Model().Checked(node), node != 3) << form.Model().Path(node);
    }
    FreeRunner(form);
    // Closing wrote the file anew from the tests that exist, so the entry for the missing suite is
    // gone.
    const std::string text = ReadFile(SettingsPath);
    EXPECT_EQ(text.find("TGone"), std::string::npos) << text;
}
