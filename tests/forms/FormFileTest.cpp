// Form files as tests: which files a folder gives, what a file that cannot be read says, and
// the suite whose tests fail only when their form cannot be loaded.

#include "FormFiles.h"

#include "platform/forms/FormFile.h"
#include "platform/forms/FormsSuite.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using namespace formtest;
namespace fs = std::filesystem;

// Keeps the order of the entries, so comparing the result checks the sorting as well as the names.
std::vector<std::string> NamesOf(const std::vector<forms::TFormFileEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.Name);
    }
    return names;
}

TEST(FormFiles, AFolderGivesItsOwnFormFilesSortedAndAFileGivesItself) {
    const TFolder folder;
    folder.Write("b.ui", "x");
    folder.Write("a.layout", "x");
    folder.Write("notes.txt", "x");
    fs::create_directories(folder.Path() / "c.ui"); // a folder, whatever its name
    fs::create_directories(folder.Path() / "sub");
    folder.Write("sub/d.ui", "x"); // not looked into
    // Lies in the subfolder that is not searched, so it can only be listed through its own path.
    // In its test name the space, the brackets and the dot each become an underscore: " (" and
    // ")." give two each, hence my_form__v2__ui.
    const std::string other = folder.Write("sub/my form (v2).ui", "x");
    const auto entries = forms::ListFormFiles({folder.Path().string(), other});
    EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"a_layout", "b_ui", "my_form__v2__ui"}));
    EXPECT_EQ(entries[0].Path, (folder.Path() / "a.layout").string());
    EXPECT_EQ(entries[2].Path, other);
}

TEST(FormFiles, FilesOfOneNameInTwoFoldersAreToldApartByANumber) {
    const TFolder folder;
    fs::create_directories(folder.Path() / "one");
    fs::create_directories(folder.Path() / "two");
    folder.Write("one/x.ui", "x");
    folder.Write("two/x.ui", "x");
    const auto entries =
        forms::ListFormFiles({(folder.Path() / "one").string(), (folder.Path() / "two").string()});
    // The name comes from the file name alone, so both files start as x_ui; the first keeps it and
    // the later one gets "-2".
    EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"x_ui", "x_ui-2"}));
}

TEST(FormFiles, APathThroughALinkLoopIsAnEntryOfItsOwnThatSaysSo) {
    const TFolder folder;
    // A symlink may be made before its target exists, so the first can point at the second. Each
    // then leads to the other and neither resolves to a file.
    fs::create_symlink(folder.Path() / "loop-b", folder.Path() / "loop-a");
    fs::create_symlink(folder.Path() / "loop-a", folder.Path() / "loop-b");
    folder.Write("fine.ui", "x");
    const auto entries = forms::ListFormFiles(
        {(folder.Path() / "loop-a").string(), (folder.Path() / "fine.ui").string()});
    // Fatal, since both entries are indexed below. The unreadable path must come back as an entry
    // with its Problem set, not as an exception that would lose fine.ui too.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].Problem.find("loop-a cannot be read: "), std::string::npos)
        << entries[0].Problem;
    EXPECT_TRUE(entries[1].Problem.empty());
}

TEST(FormFiles, AFileThatCannotBeReadIsOneSentenceNamingIt) {
    const TFolder folder;
    // One byte over the limit, the smallest size that must be refused.
    const std::string large =
        folder.Write("large.ui", std::string(forms::MaxFormFileSize + 1, ' '));
    const std::string fifo = (folder.Path() / "pipe.ui").string();
    // Opening a pipe for reading normally waits for a writer, and none ever comes here: a reader
    // that opened it like a plain file would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder.Path() / "folder.ui");
    const std::string missing = (folder.Path() / "missing.ui").string();
    for (const std::string& path : {large, fifo, (folder.Path() / "folder.ui").string(), missing}) {
        try {
            forms::ReadFormFile(path);
            // Records the failure without leaving the loop, so the remaining paths are still
            // tried.
            ADD_FAILURE() << "read " << path;
        } catch (const forms::EFormFileError& problem) {
            EXPECT_EQ(problem.File(), path);
            // Searching backwards from position 0 can only match at the start, so 0 means that the
            // sentence begins with the path.
            EXPECT_EQ(std::string(problem.what()).rfind(path + ": ", 0), 0u) << problem.what();
        }
    }
    // The counterpart to the refusals: a small regular file comes back byte for byte.
    EXPECT_EQ(forms::ReadFormFile(folder.Write("fits.ui", "<ui/>")), "<ui/>");
}

TEST(FormFiles, ATestNameKeepsOnlyWhatATestPathAndAFilterReadPlainly) {
    EXPECT_EQ(forms::TestNameOf("login.ui"), "login_ui");
    // Each of the colon, star, question mark and dot becomes one underscore, so "?." gives two.
    EXPECT_EQ(forms::TestNameOf("a:b*c?.layout"), "a_b_c__layout");
    EXPECT_EQ(forms::TestNameOf("-x.ui"), "_-x_ui"); // no negative filter
    // Longer names are cut to 200 characters.
    EXPECT_EQ(forms::TestNameOf(std::string(300, 'a')).size(), 200u);
}

// --- The suite --------------------------------------------------------------------------

const TestFramework::TTestFailure* FailureOf(const TestFramework::TTestResult& result,
                                             const std::string& name) {
    // Gives the first failure of that name, or null when the test did not fail, so callers must
    // assert on the pointer before reading it.
    for (const auto& failure : result.Failures()) {
        if (failure.TestName == name) {
            return &failure;
        }
    }
    return nullptr;
}

TEST(FormsSuite, HoldsATestPerFileThatFailsOnlyWhenItsFormCannotBeLoaded) {
    const TFolder folder;
    folder.Write("good.ui", UiForm(Placed("QLabel", "tiny", 0, 0, 5, 5, "Far too long a text")));
    folder.Write("broken.ui", "<ui>\n<widget class=\"QWidget\" name=\"a\">\n");
    folder.Write("good.layout", "object F: TF\n  ClientWidth = 100\nend\n");
    // The folder listing passes over a .txt file, so this one enters once, through its own path,
    // and then fails when run.
    const std::string other = folder.Write("other.txt", "hello");
    forms::TFormsSettings settings;
    settings.Paths = {folder.Path().string(), other};
    const TestFramework::ITestPtr suite = forms::FormsSuite(settings);
    EXPECT_EQ(suite->Name(), "Forms");
    std::vector<std::string> names;
    for (const auto& test : suite->Tests()) {
        names.push_back(test->Name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"broken_ui", "good_layout", "good_ui", "other_txt"}));

    TestFramework::TTestResult result;
    result.Run(*suite);
    EXPECT_EQ(result.RunCount(), 4);
    // A form that cannot be loaded counts as a failure, never as an error: broken_ui and other_txt
    // make the two failures below.
    EXPECT_EQ(result.ErrorCount(), 0);
    EXPECT_EQ(result.FailureCount(), 2); // the clipped label is no failure without the checks
    const auto* broken = FailureOf(result, "broken_ui");
    ASSERT_NE(broken, nullptr);
    EXPECT_NE(broken->Message.find((folder.Path() / "broken.ui").string() + ", line 3: is not "
                                                                            "well-formed XML"),
              std::string::npos)
        << broken->Message;
    EXPECT_FALSE(broken->HasLocation()); // the file's fault, not a line of the program's
    const auto* txt = FailureOf(result, "other_txt");
    ASSERT_NE(txt, nullptr);
    EXPECT_NE(txt->Message.find("is not a form file"), std::string::npos) << txt->Message;
    // No form may stay behind among the application's components after the run, whether its test
    // passed or failed.
    EXPECT_EQ(ui::Application->ComponentCount(), 0);
}

TEST(FormsSuite, TellsEachNoteWithItsTestsPath) {
    const TFolder folder;
    const std::string custom = " <customwidgets>\n  <customwidget>\n   <class>Dial2</class>\n"
                               "  </customwidget>\n </customwidgets>\n";
    // The 300 and 200 repeat the defaults, only to reach the last parameter, which puts the custom
    // widget's declaration after the top widget.
    folder.Write("dial.ui", UiForm(Placed("Dial2", "dial", 0, 0, 50, 50), 300, 200, custom));
    forms::TFormsSettings settings;
    settings.Paths = {folder.Path().string()};
    std::vector<std::string> told;
    // Holds told by reference, so told has to outlive the run that calls this.
    settings.Note = [&](const std::string& test, const std::string& note) {
        told.push_back(test + ": " + note);
    };
    TestFramework::TTestResult result;
    result.Run(*forms::FormsSuite(settings));
    // A note is only told: a widget of an unknown class leaves its test passing.
    EXPECT_EQ(result.FailureCount() + result.ErrorCount(), 0);
    ASSERT_EQ(told.size(), 1u);
    // The test arrives as suite and test name joined by a dot; the colon after it is added by the
    // lambda above.
    EXPECT_EQ(told[0].rfind("Forms.dial_ui: dial is a Dial2", 0), 0u) << told[0];
}

} // namespace
