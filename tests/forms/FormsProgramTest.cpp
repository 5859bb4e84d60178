// TestProgramConsole --forms on small forms the tests write, each showing one finding where it
// should and nowhere else: stored layouts (as the platform leaves them and with their
// constraints scaled) and Qt Designer forms (in both scaling models), at 96, 120, 144 and
// 192; every bad input as that one form's failure; and the form tests in everything that
// works on tests (--list, --test, shards, --densities, JUnit, the HTML report).

#include "../common/Files.h"
#include "../console/ConsoleRun.h"
#include "FormFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace formtest;
namespace fs = std::filesystem;

// --- The forms --------------------------------------------------------------------------

// A label 110 px wide: its text needs 81 px at 96, 101 at 120, 121 at 144 and 161 at 192 in the
// pinned look, so it fits up to 120 and clips above, unless Qt scales the whole form.
const std::string ClipsAbove120 =
    UiForm(Placed("QLabel", "passwordLabel", 10, 10, 110, 40, "Password:") +
               Placed("QLineEdit", "password", 130, 10, 160, 40),
           300, 70);

const std::string Overlaps = UiForm(Placed("QLineEdit", "first", 10, 10, 100, 24) +
                                    Placed("QLineEdit", "second", 60, 20, 100, 24));

const std::string Outside = UiForm(Placed("QLineEdit", "wide", 250, 10, 100, 24));

// Its maximum width keeps the label at 110 px in its layout, whatever its text needs.
const std::string MaximumClips =
    UiForm("  <layout class=\"QHBoxLayout\" name=\"row\">\n   <item>\n" +
               Placed("QLabel", "limited", 0, 0, 10, 10, "Password:",
                      "   <property name=\"maximumSize\"><size><width>110</width>"
                      "<height>16777215</height></size></property>\n") +
               "   </item>\n  </layout>\n",
           300, 60);

// Laid out, it grows with its text: nothing to find at any density.
const std::string Fits =
    UiForm("  <layout class=\"QFormLayout\" name=\"fields\">\n   <item row=\"0\" column=\"0\">\n" +
               Placed("QLabel", "nameLabel", 0, 0, 10, 10, "Name:") +
               "   </item>\n   <item row=\"0\" column=\"1\">\n" +
               Placed("QLineEdit", "name", 0, 0, 10, 10) + "   </item>\n  </layout>\n",
           200, 50);

// Designed at 120: below it the label shrinks with the form but its minimum does not, so it
// is held at 150 px over the edit beside it; scaled, its minimum shrinks too.
const std::string MinimumOverlaps = "object Fields: TFields\n"
                                    "  ClientWidth = 400\n"
                                    "  ClientHeight = 60\n"
                                    "  PixelsPerInch = 120\n"
                                    "  object NameLabel: TLabel\n"
                                    "    Left = 10\n"
                                    "    Top = 10\n"
                                    "    Width = 150\n"
                                    "    Height = 30\n"
                                    "    Caption = 'Name:'\n"
                                    "    Constraints.MinWidth = 150\n"
                                    "  end\n"
                                    "  object NameEdit: TEdit\n"
                                    "    Left = 170\n"
                                    "    Top = 10\n"
                                    "    Width = 200\n"
                                    "    Height = 30\n"
                                    "  end\n"
                                    "end\n";

// Designed at 96: above it the label grows with the form but its maximum does not, so its
// text is clipped from 144 on; scaled, its maximum grows too.
const std::string MaximumClipsStored = "object Login: TLogin\n"
                                       "  ClientWidth = 300\n"
                                       "  ClientHeight = 60\n"
                                       "  PixelsPerInch = 96\n"
                                       "  object PasswordLabel: TLabel\n"
                                       "    Left = 10\n"
                                       "    Top = 10\n"
                                       "    Width = 110\n"
                                       "    Height = 40\n"
                                       "    Caption = 'Password:'\n"
                                       "    Constraints.MaxWidth = 110\n"
                                       "  end\n"
                                       "end\n";

// A label stored narrower than its own minimum: the platform keeps it so until it rescales
// the form, which happens only away from the design density.
const std::string BelowMinimumAtDesign = "object Note: TNote\n"
                                         "  ClientWidth = 300\n"
                                         "  ClientHeight = 60\n"
                                         "  PixelsPerInch = 96\n"
                                         "  object Hint: TLabel\n"
                                         "    Left = 10\n"
                                         "    Top = 10\n"
                                         "    Width = 50\n"
                                         "    Height = 30\n"
                                         "    Constraints.MinWidth = 80\n"
                                         "  end\n"
                                         "end\n";

// One finding: "<Form>.<Control> <problem>" at a density.
using TFindings = std::multiset<std::string>;

struct TFormCase {
    const char* File;
    const std::string* Text;
    // The findings at each density in the fonts model and in Qt's; a density not listed has
    // none.
    std::map<int, TFindings> Fonts;
    std::map<int, TFindings> Qt;
};

std::vector<TFormCase> Cases() {
    const std::vector<int> all{96, 120, 144, 192};
    std::vector<TFormCase> cases = {
        {"clips_above_120.ui",
         &ClipsAbove120,
         {{144, {"TDesignerForm.passwordLabel text clipped"}},
          {192, {"TDesignerForm.passwordLabel text clipped"}}},
         {}},
        {"maximum_clips.ui",
         &MaximumClips,
         {{144, {"TDesignerForm.limited text clipped"}},
          {192, {"TDesignerForm.limited text clipped"}}},
         {}},
        {"fits.ui", &Fits, {}, {}},
        {"minimum_overlaps.layout",
         &MinimumOverlaps,
         {{96, {"TStoredForm.NameLabel overlaps a sibling"}}},
         {{96, {"TStoredForm.NameLabel overlaps a sibling"}}}},
        {"maximum_clips.layout",
         &MaximumClipsStored,
         {{144, {"TStoredForm.PasswordLabel text clipped"}},
          {192, {"TStoredForm.PasswordLabel text clipped"}}},
         {{144, {"TStoredForm.PasswordLabel text clipped"}},
          {192, {"TStoredForm.PasswordLabel text clipped"}}}},
        {"below_minimum.layout",
         &BelowMinimumAtDesign,
         {{96,
           {"TStoredForm.Hint size outside its constraints",
            "TStoredFormScaledConstraints.Hint size outside its constraints"}}},
         {{96,
           {"TStoredForm.Hint size outside its constraints",
            "TStoredFormScaledConstraints.Hint size outside its constraints"}}}},
    };
    TFormCase overlaps{"overlaps.ui", &Overlaps, {}, {}};
    TFormCase outside{"outside.ui", &Outside, {}, {}};
    for (const int density : all) {
        overlaps.Fonts[density] = {"TDesignerForm.first overlaps a sibling"};
        overlaps.Qt[density] = {"TDesignerFormQt.first overlaps a sibling"};
        outside.Fonts[density] = {"TDesignerForm.wide outside its parent"};
        outside.Qt[density] = {"TDesignerFormQt.wide outside its parent"};
    }
    cases.push_back(overlaps);
    cases.push_back(outside);
    return cases;
}

// Each form test's findings, read from the failures --layout-checks=fail gives them:
// "Layout: <Form>.<Control> at <N> ppi: <problem>: <pixels>".
std::map<std::string, TFindings> FindingsOf(const std::string& out) {
    std::map<std::string, TFindings> found;
    std::string test;
    for (const std::string& line : Lines(out)) {
        if (line.starts_with("FAIL  ") || line.starts_with("PASS  ")) {
            test = line.substr(6, line.find(" (") - 6);
            found[test];
        }
        const std::size_t layout = line.find("ETestFailure: Layout: ");
        if (layout == std::string::npos) {
            continue;
        }
        const std::string text = line.substr(layout + 22);
        const std::size_t at = text.find(" at ");
        const std::size_t ppi = text.find(" ppi: ");
        const std::size_t problem = text.find(": ", ppi + 6);
        found[test].insert(text.substr(0, at) + " " + text.substr(ppi + 6, problem - ppi - 6));
    }
    return found;
}

class FormsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const TFormCase& c : Cases()) {
            folder_.Write(c.File, *c.Text);
        }
    }
    QString Folder() const { return QString::fromStdString(folder_.Path().string()); }
    TFolder folder_;
};

// A file's test, as the program names it: "fits.ui" is Forms.fits_ui.
std::string TestOf(std::string file) {
    for (char& c : file) {
        c = c == '.' ? '_' : c;
    }
    return "Forms." + file;
}

TEST_F(FormsProgram, EachFormShowsItsOneFindingAtTheDensitiesItShouldInBothScalingModels) {
    for (const char* model : {"fonts", "qt"}) {
        for (const int density : {96, 120, 144, 192}) {
            SCOPED_TRACE(std::string(model) + " at " + std::to_string(density));
            const TConsoleRun run = Start(
                {"--forms=" + Folder(), "--density=" + QString::number(density),
                 "--forms-scaling=" + QString(model), "--layout-checks=fail", "--filter=Forms.*"});
            EXPECT_EQ(run.err, "");
            const auto found = FindingsOf(run.out);
            bool anyFinding = false;
            for (const TFormCase& c : Cases()) {
                const auto& expected = std::string(model) == "fonts" ? c.Fonts : c.Qt;
                const auto wanted = expected.find(density);
                const TFindings want = wanted == expected.end() ? TFindings{} : wanted->second;
                const auto got = found.find(TestOf(c.File));
                ASSERT_NE(got, found.end()) << c.File << " did not run:\n" << run.out;
                EXPECT_EQ(got->second, want) << c.File << "\n" << run.out;
                anyFinding = anyFinding || !want.empty();
            }
            EXPECT_EQ(run.exitCode, anyFinding ? 1 : 0) << run.out;
        }
    }
}

// --- Everything that works on tests works on them ------------------------------------------

std::vector<std::string> ListOf(const TConsoleRun& run) {
    std::vector<std::string> forms;
    for (const std::string& line : Lines(run.out)) {
        if (line.starts_with("Forms.")) {
            forms.push_back(line);
        }
    }
    return forms;
}

TEST_F(FormsProgram, AreListedChosenAndShardedLikeAnyTest) {
    const TConsoleRun list = Start({"--forms=" + Folder(), "--list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::vector<std::string> all = ListOf(list);
    std::vector<std::string> expected;
    for (const TFormCase& c : Cases()) {
        expected.push_back(TestOf(c.File));
    }
    std::sort(expected.begin(), expected.end()); // a folder's files come sorted
    EXPECT_EQ(all, expected);
    // After the program's own tests, in a suite of their own.
    EXPECT_TRUE(Lines(list.out).front().starts_with("TTestUnitAppl.")) << list.out;

    const TConsoleRun one = Start({"--forms=" + Folder(), "--test=Forms.fits_ui"});
    EXPECT_EQ(one.exitCode, 0) << one.out << one.err;
    EXPECT_TRUE(Contains(one.out, "PASS  Forms.fits_ui")) << one.out;
    EXPECT_TRUE(Contains(one.out, "OK: 1 test")) << one.out;

    std::vector<std::string> sharded;
    for (const char* index : {"0", "1"}) {
        const TConsoleRun shard = Start({"--forms=" + Folder(), "--list"},
                                        {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", index}});
        const auto part = ListOf(shard);
        EXPECT_FALSE(part.empty());
        sharded.insert(sharded.end(), part.begin(), part.end());
    }
    std::sort(sharded.begin(), sharded.end());
    EXPECT_EQ(sharded, expected);
}

TEST_F(FormsProgram, RunAtEveryDensityIntoOneMatrixJUnitReportAndHtmlReport) {
    const QString xml = QString::fromStdString((folder_.Path() / "out" / "forms.xml").string());
    const QString html = QString::fromStdString((folder_.Path() / "out" / "forms.html").string());
    fs::create_directories(folder_.Path() / "out");
    const TConsoleRun run =
        Start({"--forms=" + Folder(), "--densities=96,120,144,192", "--filter=Forms.*",
               "--layout-checks=fail", "--xml=" + xml, "--html=" + html});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err; // some forms have findings
    // The matrix: one row per form, a column per density; the form that fits passes in all.
    bool fitsRow = false;
    for (const std::string& line : Lines(run.out)) {
        if (line.starts_with("Forms.fits_ui ")) {
            fitsRow = true;
            std::size_t passes = 0;
            for (std::size_t at = line.find("PASS"); at != std::string::npos;
                 at = line.find("PASS", at + 1)) {
                ++passes;
            }
            EXPECT_EQ(passes, 4u) << line;
        }
    }
    EXPECT_TRUE(fitsRow) << run.out;
    const std::string junit = ReadFile((folder_.Path() / "out" / "forms.xml"));
    EXPECT_TRUE(Contains(junit, "<testcase name=\"clips_above_120_ui at 144 dpi\" "
                                "classname=\"Forms\""))
        << junit.substr(0, 2000);
    EXPECT_TRUE(Contains(junit, "Layout: TDesignerForm.passwordLabel at 192 ppi: text clipped"));
    // Each stored form's two passes side by side, and the Designer form, in the report.
    const std::string report = ReadFile((folder_.Path() / "out" / "forms.html"));
    for (const char* form : {"TStoredForm", "TStoredFormScaledConstraints", "TDesignerForm"}) {
        EXPECT_TRUE(Contains(report, form)) << form;
    }
    EXPECT_TRUE(Contains(report, "Forms.minimum_overlaps_layout"));
}

TEST_F(FormsProgram, QtsScalingIsPicturedAtItsDevicePixelRatioTheFontsModelAtItsLayoutsSize) {
    for (const char* model : {"fonts", "qt"}) {
        const fs::path pictures = folder_.Path() / ("pictures-" + std::string(model));
        const TConsoleRun run =
            Start({"--forms=" + Folder(), "--density=144", "--forms-scaling=" + QString(model),
                   "--pictures=" + QString::fromStdString(pictures.string()),
                   "--test=Forms.clips_above_120_ui"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const QImage picture(
            QString::fromStdString((pictures / "Forms.clips_above_120_ui@144.png").string()));
        // The form is 300 × 70 as laid out; Qt's scaling draws it 1.5 times as large.
        EXPECT_EQ(picture.size(), std::string(model) == "qt" ? QSize(450, 105) : QSize(300, 70))
            << model;
    }
}

// --- Bad input ------------------------------------------------------------------------------

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(entry.path().string());
    }
    return names;
}

TEST(FormsProgramBadInput, EachIsThatOneFormsFailureAndEveryOtherFormStands) {
    const TFolder folder;
    const fs::path bad = folder.Path() / "bad";
    fs::create_directories(bad);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        return folder.Write("bad/" + name, bytes);
    };
    write("good.ui", Fits);
    write("not_a_form.ui", "a shopping list\n");
    write("malformed.ui", "<ui version=\"4.0\">\n<widget class=\"QWidget\" name=\"a\">\n");
    write("huge.ui", std::string(10 * 1024 * 1024 + 1, ' '));
    write("many.ui", FramedLabels(99'950));
    write("beyond.layout", "object F: TF\n  ClientWidth = 99999999\nend\n");
    write("unknown.layout", "object F: TF\n  Wobble = 1\nend\n");
    write("unknown_class.layout", "object F: TF\n  object G: TGauge\n  end\nend\n");
    write("self.ui", "<!DOCTYPE ui [<!ENTITY a \"&a;\">]>\n<ui version=\"4.0\">&a;</ui>\n");
    const std::string fifo = (bad / "pipe.ui").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(bad / "replaced.ui"); // a form file become a folder: no form
    fs::create_symlink(folder.Path() / "loop-b", folder.Path() / "loop-a");
    fs::create_symlink(folder.Path() / "loop-a", folder.Path() / "loop-b");
    const std::string missing = (folder.Path() / "gone.ui").string();
    const std::set<std::string> before = FilesIn(folder.Path());

    const TConsoleRun run =
        Start({"--forms=" + QString::fromStdString(bad.string()),
               "--forms=" + QString::fromStdString((folder.Path() / "loop-a").string()),
               "--forms=" + QString::fromStdString(missing), "--filter=Forms.*"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const auto failure = [&](const std::string& test) {
        const std::vector<std::string> lines = Lines(run.out);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].starts_with("FAIL  Forms." + test + " ")) {
                return lines[i + 1];
            }
        }
        return std::string("(no failure of ") + test + ")";
    };
    const std::string b = bad.string() + "/";
    const std::map<std::string, std::string> expected = {
        {"not_a_form_ui", b + "not_a_form.ui, line 1: is not well-formed XML"},
        {"malformed_ui", b + "malformed.ui, line 3: is not well-formed XML"},
        {"huge_ui", b + "huge.ui: the file "},
        {"many_ui", b + "many.ui, line 100104: has more than 100000 widgets"},
        {"beyond_layout", "Error in layout " + b + "beyond.layout, line 2: "},
        {"unknown_layout", "Error in layout " + b + "unknown.layout, line 2: "},
        {"unknown_class_layout", "Error in layout " + b + "unknown_class.layout, line 2: "},
        {"self_ui", b + "self.ui, line 2: is not well-formed XML"},
        {"pipe_ui", b + "pipe.ui: the file "},
        {"loop-a", (folder.Path() / "loop-a").string() + " cannot be read: "},
        {"gone_ui", missing + ": there is no such file"},
    };
    for (const auto& [test, begins] : expected) {
        EXPECT_TRUE(Contains(failure(test), "ETestFailure: " + begins))
            << test << ": " << failure(test);
    }
    EXPECT_TRUE(Contains(run.out, "PASS  Forms.good_ui")) << run.out;
    EXPECT_FALSE(Contains(run.out, "replaced_ui")) << run.out;
    EXPECT_TRUE(Contains(run.out, "FAILED: 12 tests, 1 passed, 11 failures, 0 errors")) << run.out;
    // Nothing written where it was not asked for.
    EXPECT_EQ(FilesIn(folder.Path()), before);
}

TEST(FormsProgramBadInput, AFolderOfThousandsOfFormsIsListedAtOnce) {
    const TFolder folder;
    for (int i = 0; i < 3000; ++i) {
        folder.Write("form" + std::to_string(10000 + i) + ".ui", "x");
    }
    const TConsoleRun run =
        Start({"--forms=" + QString::fromStdString(folder.Path().string()), "--list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> forms = ListOf(run);
    ASSERT_EQ(forms.size(), 3000u);
    EXPECT_EQ(forms.front(), "Forms.form10000_ui");
    EXPECT_EQ(forms.back(), "Forms.form12999_ui");
}

// Qt's form loader is a module beside the program: a program without it still runs its stored
// layouts, and each Designer form fails with the one sentence that names the missing module.
TEST(FormsProgramModule, WithoutTheModuleADesignerFormFailsSayingSoAndALayoutStillRuns) {
    const TFolder alone;
    const fs::path program = alone.Path() / "TestProgramConsole";
    fs::copy_file(CONSOLE_PROGRAM, program);
    const TFolder forms;
    forms.Write("fits.ui", Fits);
    forms.Write("minimum_overlaps.layout", MinimumOverlaps);
    const TConsoleRun run =
        StartProgram(QString::fromStdString(program.string()),
                     {"--forms=" + QString::fromStdString(forms.Path().string()), "--density=120",
                      "--filter=Forms.*"});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::string module = (alone.Path() / "TestProgramDesigner.so").string();
    EXPECT_TRUE(Contains(run.out, "ETestFailure: " + (forms.Path() / "fits.ui").string() +
                                      ": Qt Designer forms need the program's module " + module +
                                      ", which is missing: install the program again"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "PASS  Forms.minimum_overlaps_layout")) << run.out;
    EXPECT_TRUE(Contains(run.out, "1 passed")) << run.out;
}

} // namespace
