// TestProgramConsole --densities as CI starts it: the matrix over the program's suite, the
// one JUnit report read back with an XML reader (every density and test pair once), the one
// HTML report (every cell, each density's pictures, warnings and reference verdicts), the
// pairs listed and split over shards, bad input refused before anything is written, and a
// run interrupted by a signal ending by it.

#include "../../common/Files.h"
#include "../ConsoleRun.h"
#include "Spawned.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using TResult = TConsoleRun;

// The (density, path) pair of each testcase of an all-densities report, and its problems.
struct TReport {
    std::map<std::pair<std::string, std::string>, int> pairs;
    // Each case as a reader that keys on (classname, name) sees it.
    std::set<std::pair<std::string, std::string>> cases;
    // Cases whose name does not end with their suite's density ("TestScaleValue at 96 dpi").
    int misnamed = 0;
    std::map<std::pair<std::string, std::string>, std::string> outcome; // "", "failure", "error"
    int suites = 0;
    bool wellFormed = false;
};

TReport ReadReport(const QString& path) {
    TReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no report at " << path.toStdString();
        return report;
    }
    QXmlStreamReader reader(&file);
    std::string density;
    std::pair<std::string, std::string> last;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attribute = [&](const char* name) {
            return reader.attributes().value(name).toString().toStdString();
        };
        if (reader.name() == QLatin1String("testsuite")) {
            ++report.suites;
            density.clear();
        } else if (reader.name() == QLatin1String("property") && attribute("name") == "density") {
            density = attribute("value");
        } else if (reader.name() == QLatin1String("testcase")) {
            std::string name = attribute("name");
            const std::string suffix = " at " + density + " dpi";
            if (name.ends_with(suffix)) {
                name.resize(name.size() - suffix.size());
            } else {
                ++report.misnamed;
            }
            report.cases.emplace(attribute("classname"), attribute("name"));
            last = {density, attribute("classname") + "." + name};
            ++report.pairs[last];
            report.outcome[last] = "";
        } else if (reader.name() == QLatin1String("failure") ||
                   reader.name() == QLatin1String("error")) {
            report.outcome[last] = reader.name().toString().toStdString();
        }
    }
    report.wellFormed = !reader.hasError();
    return report;
}

TEST(DensitiesProgram, TheMatrixShowsEveryTestAtEveryDensity) {
    QTemporaryDir folder;
    const QString xml = folder.filePath("all.xml");
    const TResult run = Start({"--densities=96,120,144,192", "--jobs=2", "--xml=" + xml});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 9u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("Test ")) << lines[0];
    for (const char* heading : {"96 dpi", "120 dpi", "144 dpi", "192 dpi"}) {
        EXPECT_TRUE(Contains(lines[0], heading)) << lines[0];
    }
    const std::vector<std::string> listed = Lines(Start({"--list"}).out);
    ASSERT_EQ(listed.size(), 8u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_TRUE(lines[i + 1].starts_with(listed[i] + " ")) << lines[i + 1];
        EXPECT_EQ(Lines(run.out)[i + 1].find("NOT RUN"), std::string::npos);
    }
    for (const char* density : {"96", "144", "192"}) {
        EXPECT_TRUE(Contains(run.out, std::string("FAIL  TTestUnitAppl.TestDsgnVsRtmPPI at ") +
                                          density + " dpi ("))
            << run.out;
        EXPECT_TRUE(Contains(run.out, std::string("Design time PixelsPerInch not ") + density +
                                          " DPI\n      at suite/scalingTests.cpp:"))
            << run.out;
    }
    EXPECT_TRUE(Contains(run.out, "\n 96 dpi: FAILED: 8 tests, 7 passed, 1 failure, 0 errors ("));
    EXPECT_TRUE(Contains(run.out, "\n120 dpi: OK: 8 tests, 8 passed, 0 failures, 0 errors ("));
    EXPECT_TRUE(Contains(run.out, "\nTotal: FAILED: 32 tests at 4 densities, 29 passed, 3 "
                                  "failures, 0 errors ("))
        << run.out;

    const TReport report = ReadReport(xml);
    EXPECT_TRUE(report.wellFormed);
    EXPECT_EQ(report.suites, 4);
    EXPECT_EQ(report.misnamed, 0);
    // A reader that keys on (classname, name), as Jenkins, GitLab and junitxml-to-javascript
    // do, keeps all 32 cases apart.
    EXPECT_EQ(report.cases.size(), 32u);
    ASSERT_EQ(report.pairs.size(), 32u);
    for (const char* density : {"96", "120", "144", "192"}) {
        for (const std::string& test : listed) {
            EXPECT_EQ((report.pairs.at({density, test})), 1) << density << " " << test;
            const bool fails =
                test == "TTestUnitAppl.TestDsgnVsRtmPPI" && std::string(density) != "120";
            EXPECT_EQ((report.outcome.at({density, test})), fails ? "failure" : "")
                << density << " " << test;
        }
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left";
}

TEST(DensitiesProgram, BriefWithAFilterAndAllPassing) {
    const TResult brief = Start({"--densities=120,144", "--brief", "--filter=*Dsgn*:*ScaleValue"});
    EXPECT_EQ(brief.exitCode, 1);
    // The failure, its class and message, its place, two densities and the total.
    EXPECT_EQ(Lines(brief.out).size(), 6u) << brief.out;
    EXPECT_TRUE(brief.out.starts_with("FAIL  TTestUnitAppl.TestDsgnVsRtmPPI at 144 dpi ("))
        << brief.out;
    EXPECT_FALSE(Contains(brief.out, "PASS")) << brief.out;
    EXPECT_TRUE(Contains(brief.out, "120 dpi: OK: 2 tests, 2 passed")) << brief.out;

    const TResult passing = Start({"--densities=120", "--jobs=1", "--brief"});
    EXPECT_EQ(passing.exitCode, 0) << passing.out << passing.err;
    EXPECT_EQ(Lines(passing.out).size(), 2u) << passing.out;
}

TEST(DensitiesProgram, ListShowsThePairsAndShardsSplitThemExactlyOnce) {
    const std::vector<std::string> listed = Lines(Start({"--list"}).out);
    const TResult pairs = Start({"--list", "--densities=96,120,144"});
    EXPECT_EQ(pairs.exitCode, 0) << pairs.err;
    std::vector<std::string> all;
    for (const char* density : {"96", "120", "144"}) {
        for (const std::string& test : listed) {
            all.push_back(std::string(density) + " " + test);
        }
    }
    EXPECT_EQ(Lines(pairs.out), all);

    // The listing of each shard: pair i (density by density) in shard i mod N.
    for (const int total : {2, 5, 30}) {
        for (int index = 0; index < total; ++index) {
            std::vector<std::string> expected;
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (static_cast<int>(i % total) == index) {
                    expected.push_back(all[i]);
                }
            }
            EXPECT_EQ(Lines(Start({"--list", "--densities=96,120,144"},
                                  {{"TEST_TOTAL_SHARDS", QString::number(total)},
                                   {"TEST_SHARD_INDEX", QString::number(index)}})
                                .out),
                      expected)
                << index << " of " << total;
        }
    }

    // The runs of 3 shards together run every pair once, as their reports say.
    QTemporaryDir folder;
    std::map<std::pair<std::string, std::string>, int> ran;
    for (int index = 0; index < 3; ++index) {
        const QString xml = folder.filePath(QString("shard-%1.xml").arg(index));
        const QString status = folder.filePath(QString("status-%1").arg(index));
        const TResult run = Start({"--densities=96,120,144", "--xml=" + xml},
                                  {{"GTEST_TOTAL_SHARDS", "3"},
                                   {"GTEST_SHARD_INDEX", QString::number(index)},
                                   {"TEST_SHARD_STATUS_FILE", status}});
        EXPECT_NE(run.exitCode, 2) << run.out << run.err;
        EXPECT_TRUE(QFile::exists(status));
        EXPECT_EQ(Lines(run.out)[0].find("Test "), 0u) << run.out;
        const TReport report = ReadReport(xml);
        EXPECT_TRUE(report.wellFormed);
        // A shard runs the very pairs its listing names, not merely as many.
        std::vector<std::string> inReport;
        for (const auto& [pair, count] : report.pairs) {
            ran[pair] += count;
            inReport.push_back(pair.first + " " + pair.second);
        }
        std::vector<std::string> itsListing;
        for (std::size_t i = static_cast<std::size_t>(index); i < all.size(); i += 3) {
            itsListing.push_back(all[i]);
        }
        std::sort(inReport.begin(), inReport.end());
        std::sort(itsListing.begin(), itsListing.end());
        EXPECT_EQ(inReport, itsListing) << "shard " << index << " of 3";
    }
    ASSERT_EQ(ran.size(), all.size());
    for (const auto& [pair, count] : ran) {
        EXPECT_EQ(count, 1) << pair.first << " " << pair.second;
    }
}

// The machine-readable form a window reads while the run goes: each child's sound lines,
// by density, and "done" at the end.
TEST(DensitiesProgram, EventsComeByDensityAsTheyCome) {
    const TResult run = Start({"--densities=96,120", "--events", "--filter=*Dsgn*:*ScaleEdit"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines.front(), "TestProgramConsole densities events 1");
    EXPECT_EQ(lines.back(), "done");
    std::map<std::string, int> ends, failures;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_TRUE(line.starts_with("density\t96\t") || line.starts_with("density\t120\t"))
            << line;
        const std::string density = line.substr(8, line.find('\t', 8) - 8);
        const std::string event = line.substr(line.find('\t', 8) + 1);
        ends[density] += event.starts_with("end\t") ? 1 : 0;
        failures[density] += event.starts_with("failure\t") ? 1 : 0;
    }
    EXPECT_EQ(ends["96"], 2);
    EXPECT_EQ(ends["120"], 2);
    EXPECT_EQ(failures["96"], 1);
    EXPECT_EQ(failures["120"], 0);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The width in CSS pixels at which the report shows a test's form at a density, at its real
// pixel size ("real") or at one physical size ("physical"); 0 when it is not shown.
int ShownWidth(const std::string& html, const std::string& test, int density, const char* kind) {
    const std::string at = std::to_string(density);
    const QRegularExpression shown(QString::fromStdString(
        "plain " + std::string(kind) + "\" role=\"img\" aria-label=\"TtestForm of " + test +
        " at " + at + " ppi\" data-picture=\"" + test + "@" + at + "\" style=\"width:(\\d+)px"));
    const QRegularExpressionMatch match = shown.match(QString::fromStdString(html));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// One report for every density: each (density, test) cell once, each form's picture at each
// density (larger at the higher one, the same at one physical size), the layout warnings of
// each density, the failures with their places; with --pictures the files stay there too,
// without it nothing is left in the temporary folder.
TEST(DensitiesProgram, OneHtmlReportShowsEveryDensity) {
    const std::vector<std::string> listed = Lines(Start({"--list"}).out);
    ASSERT_EQ(listed.size(), 8u);
    for (const bool userPictures : {false, true}) {
        SCOPED_TRACE(userPictures ? "with --pictures" : "without --pictures");
        QTemporaryDir folder;
        QTemporaryDir temporary;
        const QString html = folder.filePath("all.html");
        QStringList arguments = {"--densities=96,144", "--brief", "--html=" + html,
                                 "--xml=" + folder.filePath("all.xml")};
        if (userPictures) {
            arguments << "--pictures=" + folder.filePath("pictures");
        }
        const TResult run = Start(arguments, {{"TMPDIR", temporary.path()}});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err; // TestDsgnVsRtmPPI away from 120
        EXPECT_EQ(run.err, "");
        const std::string page = ReadFile(html.toStdString());
        ASSERT_FALSE(page.empty());
        for (const int density : {96, 144}) {
            const std::string at = std::to_string(density);
            for (const std::string& test : listed) {
                EXPECT_EQ(Count(page, "data-test=\"" + test + "\" data-density=\"" + at + "\""), 1u)
                    << test << " at " << density;
            }
            EXPECT_TRUE(Contains(page, "<td>" + at +
                                           " ppi</td><td>TTestUnitAppl.TestDsgnVsRtmPPI</td><td>"
                                           "failure</td><td>TestFramework::ETestFailure</td><td>"
                                           "Design time PixelsPerInch not " +
                                           at + " DPI</td><td>suite/scalingTests.cpp:"));
            // Every constraint test's form, at its own density.
            EXPECT_GT(ShownWidth(page, "TTestUnitAppl.TestScaleEdit", density, "real"), 0);
            // The edits and the form keep their sizes by design when their constraints change
            // without a window: no warning.
            EXPECT_FALSE(Contains(page, "size outside its constraints"));
            // The five constraint tests' form and the modal form of TestFuncScale.
            for (const char* kind : {".png", ".overlay.png"}) {
                EXPECT_EQ(QDir(folder.filePath("pictures"))
                              .entryList({QString("*@%1%2").arg(density).arg(kind)}, QDir::Files)
                              .size(),
                          userPictures ? 6 : 0);
            }
        }
        // The same form 1.5 times as many pixels at 144, and as large at one physical size.
        const int real96 = ShownWidth(page, "TTestUnitAppl.TestScaleEdit", 96, "real");
        const int real144 = ShownWidth(page, "TTestUnitAppl.TestScaleEdit", 144, "real");
        EXPECT_NEAR(real144, real96 * 3 / 2, 3);
        EXPECT_NEAR(ShownWidth(page, "TTestUnitAppl.TestScaleEdit", 144, "physical"),
                    ShownWidth(page, "TTestUnitAppl.TestScaleEdit", 96, "physical"), 3);
        // Label1 overlaps Edit1 at 96 only: each density's own warnings.
        EXPECT_TRUE(Contains(page, "data-warning=\"96\">TtestForm.Label1 at 96 ppi: overlaps"));
        EXPECT_FALSE(Contains(page, "TtestForm.Label1 at 144 ppi"));
        EXPECT_EQ(Count(page, "data:image/png;base64,iVBORw0KGgo"),
                  Count(page, "{background-image"));
        EXPECT_TRUE(QDir(temporary.path())
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .filter("TestProgramConsole")
                        .isEmpty())
            << "the private pictures folder is gone";
        EXPECT_EQ(ReadReport(folder.filePath("all.xml")).pairs.size(), 16u);
    }
}

// References recorded by a run at several densities and compared by the next: the report
// shows each density's verdict and, where a picture changed, its diff beside it.
TEST(DensitiesProgram, TheHtmlReportShowsEachDensitysReferenceVerdictAndDiff) {
    QTemporaryDir folder;
    const QString references = folder.filePath("references");
    const QStringList chosen = {"--densities=96,144", "--brief", "--filter=*ScaleEdit"};
    ASSERT_EQ(Start(chosen + QStringList{"--pictures-record=" + references}).exitCode, 0);
    const QString changed = references + "/TTestUnitAppl.TestScaleEdit@144.png";
    QImage picture(changed);
    ASSERT_FALSE(picture.isNull());
    QPainter(&picture).fillRect(0, 0, 40, 30, Qt::magenta);
    ASSERT_TRUE(picture.save(changed));

    const QString html = folder.filePath("all.html");
    const TResult run =
        Start(chosen + QStringList{"--pictures-compare=" + references, "--html=" + html});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "TtestForm differs from its reference at 144 ppi: 1200 pixels"))
        << run.out;
    const std::string page = ReadFile(html.toStdString());
    EXPECT_TRUE(Contains(page, "class=\"refok\" data-verdict=\"Matched\"><b>Matched:</b> TtestForm "
                               "matches its reference at 96 ppi: 0 pixels (0.00 %) differ</li>"));
    EXPECT_TRUE(Contains(page, "class=\"refbad\" data-verdict=\"Differed\"><b>Differed:</b> "
                               "TtestForm differs from its reference at 144 ppi: 1200 pixels"));
    const auto diffAt = [&](const char* density) {
        return Contains(page, std::string(" diff\" role=\"img\" aria-label=\"TtestForm of "
                                          "TTestUnitAppl.TestScaleEdit at ") +
                                  density + " ppi\"");
    };
    EXPECT_TRUE(diffAt("144"));
    EXPECT_FALSE(diffAt("96"));
}

// A report that cannot be written when the run ends: one sentence naming it and why, and
// exit code 2, as when the JUnit report cannot be written; the matrix and the JUnit report
// are still written.
TEST(DensitiesProgram, AnHtmlReportThatCannotBeWrittenIsOneSentence) {
    if (!QFile::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    QTemporaryDir folder;
    const TResult run = Start({"--densities=96,120", "--brief", "--filter=*ScaleEdit",
                               "--html=/dev/full", "--xml=" + folder.filePath("all.xml")});
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(Contains(run.err, "/dev/full")) << run.err;
    EXPECT_TRUE(Contains(run.err, "No space left on device")) << run.err;
    EXPECT_TRUE(Contains(run.out, "Total: OK: 2 tests at 2 densities")) << run.out;
    EXPECT_EQ(ReadReport(folder.filePath("all.xml")).pairs.size(), 2u);
}

// A window that shows the run as it goes gets each density's pictures and layout warnings
// too, with the pictures' names in the folder it gave.
TEST(DensitiesProgram, EventsTellEachDensitysPicturesAndWarnings) {
    QTemporaryDir folder;
    const TResult run = Start(
        {"--densities=72,96", "--events", "--filter=*ScaleLabel", "--pictures=" + folder.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Label1 grown to its minimum width overlaps Edit1 below the design density.
    for (const char* density : {"72", "96"}) {
        const std::string at = density;
        const std::string name = "TTestUnitAppl.TestScaleLabel@" + at;
        EXPECT_TRUE(Contains(run.out, "density\t" + at + "\tpicture\tTtestForm\t" + name +
                                          ".png\t" + name + ".overlay.png\t\n"))
            << run.out;
        EXPECT_TRUE(Contains(run.out, "density\t" + at + "\twarning\tTtestForm.Label1 at " + at +
                                          " ppi: overlaps a sibling: overlaps Edit1 by "))
            << run.out;
        EXPECT_TRUE(QFile::exists(folder.filePath(QString::fromStdString(name + ".png"))));
    }
    EXPECT_TRUE(run.out.ends_with("\ndone\n"));
}

// Ctrl+C or SIGTERM once the children run: the program ends by that signal, as a calling
// script must see it, with its private folder gone and no report torn. Should the run have
// ended before the signal came, it ended as usual.
TEST(DensitiesProgram, AnInterruptedRunEndsByItsSignalAndLeavesNothingBehind) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        QTemporaryDir folder;
        QTemporaryDir temporary;
        QProcessEnvironment environment = ConsoleEnvironment();
        environment.insert("TMPDIR", temporary.path());
        std::vector<std::string> variables;
        for (const QString& entry : environment.toStringList()) {
            variables.push_back(entry.toStdString());
        }
        const std::string xml = folder.filePath("all.xml").toStdString();
        TSpawned run(CONSOLE_PROGRAM,
                     {"--densities=96,120", "--events", "--xml=" + xml,
                      "--html=" + folder.filePath("all.html").toStdString()},
                     variables);
        ASSERT_TRUE(run.ReadUntil("\tstart\t")) << run.output; // a child's first test began
        run.Signal(signal);
        const int status = run.Wait();
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_TRUE(run.output.ends_with("\ndone\n")) << "ran to its end before the signal";
        }
        const QStringList left =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(left.filter(QRegularExpression("^\\.")).isEmpty())
            << left.join(' ').toStdString();
        if (left.contains("all.xml")) {
            EXPECT_TRUE(ReadReport(QString::fromStdString(xml)).wellFormed);
        }
        EXPECT_TRUE(QDir(temporary.path())
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty())
            << "the private pictures folder is gone";
    }
}

TEST(DensitiesProgram, BadInputIsOneSentenceAndExitCode2WithNothingWritten) {
    QTemporaryDir folder;
    const QString report = "--xml=" + folder.filePath("report.xml");
    const QString status = folder.filePath("status");
    const std::vector<QStringList> cases = {
        {"--densities=", report},
        {"--densities=96,,120", report},
        {"--densities=96,abc", report},
        {"--densities=96,120,", report},
        {"--densities=23,96", report},
        {"--densities=96,2401", report},
        {"--densities=96,120,96", report},
        {"--densities=96,120", "--density=96", report},
        {"--densities=96,120", "--jobs=0", report},
        {"--densities=96,120", "--timeout=0", report},
        {"--jobs=2", report},
        {"--densities=96,120", "--xml=" + folder.filePath("report.xml/")},
        // A report that cannot be written at all is found before any child starts.
        {"--densities=96,120", "--html=" + folder.path(), report},
    };
    for (const QStringList& arguments : cases) {
        const TResult run = Start(arguments, {{"TEST_SHARD_STATUS_FILE", status}});
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.ends_with(".\n")) << run.err;
        EXPECT_TRUE(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
