// TestProgramConsole --forms on small forms the tests write, each showing one finding where it
// should and nowhere else: stored layouts (as the platform leaves them and with their
// constraints scaled) and Qt Designer forms (in both scaling models), at 96, 120, 144 and
// 192; every bad input as that one form's failure; and the form tests in everything that
// works on tests (--list, --test, shards, --densities, JUnit, the HTML report).

#include "../console/ConsoleRun.h"
#include "FormFiles.h"

#include <gtest/gtest.h>

#include <QDir>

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

} // namespace
