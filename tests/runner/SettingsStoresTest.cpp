// The two settings stores held to one standard: the native store is read and written with
// the guards of dunit.ini, no save writes what the reader would refuse, any folder name
// works, a failed save gives the system's reason, and two windows saving one file are
// told the truth.

#include "platform/runner/settings/SettingsStores.h"
#include "platform/system/OutputFileSeam.h"
#include "tests/common/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace GUITestRunner;

namespace {

void WriteFileMakingFolders(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Each test gets a settings file and a native store of its own, in folders whose names are
// not valid UTF-8: paths are bytes.
class SettingsStores : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const std::string root = dir_.path().toStdString();
        File = root + "/caf\xE9 \xFF/dunit.ini";
        std::filesystem::create_directories(std::filesystem::path(File).parent_path());
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? config : "";
        setenv("XDG_CONFIG_HOME", (root + "/config \xC3\x28").c_str(), 1);
        Store = NativeStorePath();
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        // QTemporaryDir cannot name what is not UTF-8: the folders go as bytes.
        std::filesystem::remove_all(dir_.path().toStdString());
    }

    std::string File;
    std::string Store;

private:
    QTemporaryDir dir_;
    std::string savedConfig_;
};

TRunnerSettings Sample() {
    TRunnerSettings settings;
    settings.Placement = TPlacement{10, 20, 640, 480, false};
    settings.PixelsPerInch = 96;
    settings.Options.BreakOnFailures = true;
    settings.Selection = {{"Root/TSuite/TestA", false}};
    return settings;
}

} // namespace

TEST_F(SettingsStores, TheNativeStoreLivesInTheConfigFolderAndHoldsTheSettingsAsAFileDoes) {
    EXPECT_EQ(Store.substr(Store.size() - 25), "/DUnit/GUITestRunner.conf");
    TRunnerSettings settings = Sample();
    settings.Options.UseNativeStore = true;
    WriteFileMakingFolders(Store, "; the user's note\n");
    ASSERT_EQ(SaveSettings(File, settings), "");
    const std::string store = ReadFile(Store);
    EXPECT_EQ(store.rfind("; the user's note\n", 0), 0u) << store;
    EXPECT_NE(store.find("[GUITestRunner Config]\n"), std::string::npos) << store;
    EXPECT_NE(store.find("Width=640\n"), std::string::npos) << store;
    EXPECT_EQ(ReadFile(File), "[GUITestRunner Config]\nUseRegistry=1\n");
    const TLoadedSettings loaded = LoadSettings(File);
    EXPECT_EQ(loaded.Problem, "");
    EXPECT_EQ(loaded.Settings.Placement, settings.Placement);
    EXPECT_EQ(loaded.Settings.Selection, settings.Selection);
    EXPECT_TRUE(loaded.Settings.Options.UseNativeStore);
}

// Whatever stands where the native store should be and cannot be read: start-up does not
// wait for it, says so, and neither a save nor the Auto-save choice replaces it.
TEST_F(SettingsStores, ANativeStoreThatCannotBeReadIsReportedAndNeverReplaced) {
    struct TCase {
        const char* Name;
        std::function<void(const std::string&)> Make;
        std::function<bool(const std::string&)> Intact;
    };
    const std::string big(MaxSettingsFileSize + 1, ';');
    const std::vector<TCase> cases = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         [](const std::string& path) {
             return std::filesystem::is_fifo(path);
         }},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         [](const std::string& path) {
             return std::filesystem::is_directory(path);
         }},
        {"a file past the size limit",
         [&](const std::string& path) { WriteFileMakingFolders(path, big); },
         [&](const std::string& path) {
             return ReadFile(path) == big;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Store);
        std::filesystem::create_directories(std::filesystem::path(Store).parent_path());
        c.Make(Store);
        WriteFileMakingFolders(File, "[GUITestRunner Config]\nUseRegistry=1\n");
        TSettingsStores stores(File);
        const TLoadedSettings loaded = stores.Load();
        EXPECT_NE(loaded.Problem.find(Store), std::string::npos) << loaded.Problem;
        EXPECT_FALSE(loaded.CanOverwrite);
        EXPECT_FALSE(stores.CanOverwrite());
        EXPECT_TRUE(loaded.Settings.Options.UseNativeStore);
        EXPECT_FALSE(loaded.Settings.Placement);

        TRunnerSettings settings = Sample();
        settings.Options.UseNativeStore = true;
        const TSaveOutcome saved = stores.Save(settings);
        EXPECT_FALSE(saved.Saved);
        EXPECT_NE(saved.Message.find(Store), std::string::npos) << saved.Message;
        EXPECT_FALSE(stores.SaveAutoSave(false).Saved);
        EXPECT_TRUE(c.Intact(Store));
        EXPECT_EQ(ReadFile(File), "[GUITestRunner Config]\nUseRegistry=1\n");
    }
}

// Every later start would refuse a file past the limit, and lose all the settings with it.
TEST_F(SettingsStores, ASaveNeverWritesAFileTheReaderWouldRefuse) {
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native store" : "dunit.ini");
        const std::string target = native ? Store : File;
        WriteFileMakingFolders(File,
                               native ? "[GUITestRunner Config]\nUseRegistry=1\n" : "; mine\n");
        WriteFileMakingFolders(Store, "; mine\n");
        TRunnerSettings settings = Sample();
        settings.Options.UseNativeStore = native;
        const std::string name(1000, 'n');
        for (int i = 0; settings.Selection.size() * name.size() <= MaxSettingsFileSize; ++i) {
            settings.Selection.emplace(name + std::to_string(i), false);
        }
        const std::string why = SaveSettings(File, settings);
        EXPECT_NE(why.find(target), std::string::npos) << why;
        EXPECT_NE(why.find("larger than 4096 KiB"), std::string::npos) << why;
        EXPECT_EQ(ReadFile(target), "; mine\n");
        EXPECT_LE(ReadFile(File).size(), MaxSettingsFileSize);
    }
}

// The system's own words, and the file they are about. (The file size limit stands in for a
// full disk: both make write() fail, and only one can be arranged without root's mounts.)
TEST_F(SettingsStores, AFailedWriteGivesTheSystemsReason) {
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string why = SaveSettings(File, Sample());
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(why.find(File), std::string::npos) << why;
    EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(File));
}

// Two windows read one file; both save. The last save wins whole (nothing of the first
// window's is mixed into it), and the last window is told that it replaced the other's.
TEST_F(SettingsStores, TwoWindowsSavingOneFileAreToldTheTruth) {
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native store" : "dunit.ini");
        std::filesystem::remove(File);
        std::filesystem::remove(Store);
        const std::string target = native ? Store : File;
        TSettingsStores first(File);
        TSettingsStores second(File);
        first.Load();
        second.Load();

        TRunnerSettings mine = Sample();
        mine.Options.UseNativeStore = native;
        mine.EditorCommand = "gvim +{line} {file}";
        mine.TreeSplitter = {100, 200};
        const TSaveOutcome one = first.Save(mine);
        EXPECT_TRUE(one.Saved);
        EXPECT_EQ(one.Message, "");

        TRunnerSettings theirs;
        theirs.Options.UseNativeStore = native;
        theirs.Selection = {{"Root/Other", false}};
        const TSaveOutcome two = second.Save(theirs);
        EXPECT_TRUE(two.Saved);
        EXPECT_NE(two.Message.find("another program"), std::string::npos) << two.Message;
        EXPECT_NE(two.Message.find(target), std::string::npos) << two.Message;
        const TRunnerSettings stored = LoadSettings(File).Settings;
        EXPECT_EQ(stored.Selection, theirs.Selection);
        EXPECT_FALSE(stored.EditorCommand);
        EXPECT_FALSE(stored.Placement);
        EXPECT_TRUE(stored.TreeSplitter.empty());

        // Saving again over one's own file is no news; the first window's next save is.
        EXPECT_EQ(second.Save(theirs).Message, "");
        EXPECT_NE(first.Save(mine).Message, "");
        EXPECT_EQ(LoadSettings(File).Settings.EditorCommand, mine.EditorCommand);
    }
}

// Another window that puts its file in place the moment after this one's was renamed into
// place wins, and this window is told its settings were not kept (for either store).
TEST_F(SettingsStores, AFileReplacedRightAfterItsRenameIsToldNotKept) {
    static std::string replacedBy;
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native store" : "dunit.ini");
        std::filesystem::remove(File);
        std::filesystem::remove(Store);
        const std::string target = native ? Store : File;
        TSettingsStores window(File);
        window.Load();
        TRunnerSettings mine = Sample();
        mine.Options.UseNativeStore = native;
        // The other window's file, written whole over the renamed one at once.
        replacedBy = target;
        sys::TWriterCalls calls = sys::SystemWriterCalls();
        calls.RenameAt = [](int from, const char* old, int to, const char* name) {
            const int renamed = sys::SystemWriterCalls().RenameAt(from, old, to, name);
            if (renamed == 0 && !replacedBy.empty()) {
                std::ofstream(replacedBy, std::ios::binary) << "[Other]\nWindow=1\n";
                replacedBy.clear();
            }
            return renamed;
        };
        sys::ReplaceWriterCalls(calls);
        const TSaveOutcome outcome = window.Save(mine);
        sys::ReplaceWriterCalls(sys::SystemWriterCalls());
        EXPECT_FALSE(outcome.Saved);
        EXPECT_NE(outcome.Message.find("were not kept"), std::string::npos) << outcome.Message;
        EXPECT_NE(outcome.Message.find(target), std::string::npos) << outcome.Message;
        EXPECT_EQ(ReadFile(target), "[Other]\nWindow=1\n");
    }
}

// The Auto-save choice changes one key in what stands there now: nobody's settings are
// replaced, and a later save still notices another window's changes.
TEST_F(SettingsStores, TheAutoSaveChoiceMergesAndHidesNoOtherWindowsChanges) {
    TSettingsStores first(File);
    first.Load();
    ASSERT_EQ(SaveSettings(File, Sample()), ""); // another window
    const TSaveOutcome choice = first.SaveAutoSave(false);
    EXPECT_TRUE(choice.Saved);
    EXPECT_EQ(choice.Message, "");
    const TLoadedSettings merged = LoadSettings(File);
    EXPECT_FALSE(merged.Settings.Options.AutoSave);
    EXPECT_EQ(merged.Settings.Placement, Sample().Placement);
    EXPECT_NE(first.Save(TRunnerSettings{}).Message, "");
}
