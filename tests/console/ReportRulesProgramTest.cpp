// The rules TestProgramConsole holds to at one density and at several alike: every option
// checked before anything runs (one sentence, exit 2, nothing written), a report that cannot
// be written when the run ends (one sentence, exit 2, the other report still written), a
// reader that goes away ending the printing and not the run, a run at several densities
// reporting what one density reports, and nothing on standard error or in TMPDIR that the
// user did not cause.

#include "../common/Files.h"
#include "../common/SystemReason.h"
#include "ConsoleRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool EmptyFolder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// One run at one density and one at two, with the same options.
const std::vector<QStringList> BothWays = {{"--density=96"}, {"--densities=96,120"}};

TEST(ReportRules, EveryOptionIsCheckedBeforeAnythingRuns) {
    QTemporaryDir folder; // where the reports would go: stays empty
    QTemporaryDir elsewhere;
    const QString aFile = elsewhere.filePath("a-file");
    ASSERT_TRUE(QFile(aFile).open(QIODevice::WriteOnly));
    const QString sameFile = elsewhere.filePath("same-file");
    ASSERT_TRUE(QFile::link(aFile, sameFile));
    // Two names of one report not made yet: a link to it, and a link to its folder.
    const QString linkToNone = elsewhere.filePath("link-to-report.xml");
    ASSERT_TRUE(QFile::link(folder.filePath("report.xml"), linkToNone));
    const QString linkToFolder = elsewhere.filePath("link-to-folder");
    ASSERT_TRUE(QFile::link(folder.path(), linkToFolder));
    const QStringList there =
        QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    const QString xml = folder.filePath("report.xml");
    struct TCase {
        QStringList arguments;
        std::string said; // a part of the one sentence
    };
    const std::vector<TCase> cases = {
        {{"--pictures=" + aFile}, "a-file\" is not a folder; name a folder"},
        {{"--pictures=/dev/null"}, "\"/dev/null\" is not a folder"},
        {{"--pictures-record=/dev/null"}, "\"/dev/null\" is not a folder"},
        {{"--pictures-compare=/nonexistent"}, "\"/nonexistent\" does not exist"},
        {{"--pictures-compare=" + aFile}, "a-file\" is not a folder; name the folder the"},
        {{"--html=/sys/report.html"}, "/sys/report.html: it is in the kernel's device file"},
        {{"--html=/proc/version"}, "/proc/version: it is in the kernel's process file system"},
        {{"--xml=/proc/version"}, "/proc/version: it is in the kernel's process file system"},
        {{"--xml=" + xml, "--html=" + xml}, "--xml and --html both name"},
        {{"--xml=" + xml, "--html=" + folder.path() + "/./report.xml"}, "both name"},
        // One file by two names: a link to it.
        {{"--xml=" + aFile, "--html=" + sameFile}, "both name"},
        {{"--xml=" + xml, "--html=" + linkToNone}, "both name"},
        {{"--xml=" + xml, "--html=" + linkToFolder + "/report.xml"}, "both name"},
        {{"--pictures-tolerance=nan"}, "from 0 to 100, not \"nan\""},
        {{"--pictures-tolerance=inf"}, "from 0 to 100, not \"inf\""},
        {{"--pictures-tolerance=1e999"}, "from 0 to 100, not \"1e999\""},
        {{"--pictures-tolerance=-0.5"}, "from 0 to 100"},
    };
    for (const QStringList& densities : BothWays) {
        for (const TCase& c : cases) {
            QStringList arguments = densities + c.arguments;
            // Reports that must not appear.
            if (!arguments.join(' ').contains("--xml=")) {
                arguments << "--xml=" + xml;
            }
            if (!arguments.join(' ').contains("--html=")) {
                arguments << "--html=" + folder.filePath("report.html");
            }
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const TConsoleRun run = Start(arguments);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
            EXPECT_TRUE(Has(run.err, c.said)) << run.err;
            EXPECT_TRUE(run.err.ends_with(".\n")) << run.err;
            EXPECT_TRUE(EmptyFolder(folder.path()));
            EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                      there);
            EXPECT_EQ(QFileInfo(aFile).size(), 0);
        }
    }
}

// At the end of the run: one sentence naming the file and why, exit code 2, and the other
// report written all the same.
TEST(ReportRules, AReportThatCannotBeWrittenAtTheEndIsOneSentenceAndExitCode2) {
    if (!QFile::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (const QStringList& densities : BothWays) {
        for (const char* full : {"--xml", "--html"}) {
            QTemporaryDir folder;
            const QString other = std::string(full) == "--xml"
                                      ? "--html=" + folder.filePath("report.html")
                                      : "--xml=" + folder.filePath("report.xml");
            const QStringList arguments =
                densities +
                QStringList{"--brief", "--filter=*ScaleEdit", QString(full) + "=/dev/full", other};
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const TConsoleRun run = Start(arguments);
            EXPECT_EQ(run.exitCode, 2) << run.out;
            ASSERT_EQ(LinesOf(run.err).size(), 1u) << run.err;
            // The system's reason in the environment's language where Qt has set the C
            // library's locale (one density), else in the C locale's (the parent of several).
            EXPECT_TRUE(run.err.starts_with("Cannot write /dev/full: " + SystemReason(ENOSPC)) ||
                        run.err.starts_with("Cannot write /dev/full: No space left on device"))
                << run.err;
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
        }
    }
}

// `| head -1`: the printing ends, the run goes on and writes its report; the exit code is the
// run's (a test of the suite fails by design away from 120 ppi), not a death by SIGPIPE. A
// run at several densities prints only at its end, when `| true` has long gone; with a
// runtime folder of the user's, so that the parent holds no signals of its own for one.
TEST(ReportRules, AReaderThatGoesAwayEndsThePrintingNotTheRun) {
    QTemporaryDir runtime;
    const std::vector<std::pair<QStringList, QString>> cases = {
        // Enough rounds that the output outgrows any pipe's buffer after head has gone.
        {{"--density=96", "--repeat=400"}, "head -1 >/dev/null"},
        {{"--densities=96,120"}, "true"},
    };
    for (const auto& [options, reader] : cases) {
        QTemporaryDir folder;
        const QString xml = folder.filePath("report.xml");
        const QStringList arguments =
            QStringList{"-c", "\"$@\" | " + reader + "; exit \"${PIPESTATUS[0]}\"", "bash",
                        CONSOLE_PROGRAM} +
            options + QStringList{"--xml=" + xml};
        SCOPED_TRACE(options.join(' ').toStdString());
        const TConsoleRun run =
            StartProgram("/bin/bash", arguments, {{"XDG_RUNTIME_DIR", runtime.path()}});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(Has(ReadFile(xml.toStdString()), "</testsuites>\n"));
    }
}

// Qt's runtime folder is the program's own business: no line about it, nothing left in TMPDIR.
TEST(ReportRules, NothingOnStandardErrorOrInTmpdirThatTheUserDidNotCause) {
    for (const QStringList& densities : BothWays) {
        QTemporaryDir tmp;
        QTemporaryDir folder;
        const QStringList arguments =
            densities + QStringList{"--filter=*ScaleLabel", "--html=" + folder.filePath("r.html")};
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const TConsoleRun run = Start(arguments, {{"TMPDIR", tmp.path()}});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(EmptyFolder(tmp.path()))
            << QDir(tmp.path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .join(' ')
                   .toStdString();
    }
}

// What a JUnit report says of one test: its properties and its standard output.
struct TCaseNotes {
    std::vector<std::pair<std::string, std::string>> properties;
    std::string systemOut;
};
struct TReportNotes {
    std::map<std::string, TCaseNotes> cases; // by name
    std::vector<std::string> suiteVersions;  // each testsuite's version property
};

TReportNotes ReadNotes(const QString& path) {
    TReportNotes notes;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader reader(&file);
    TCaseNotes* current = nullptr;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attribute = [&](const char* name) {
            return reader.attributes().value(name).toString().toStdString();
        };
        if (reader.name() == QLatin1String("testsuite")) {
            current = nullptr;
        } else if (reader.name() == QLatin1String("testcase")) {
            current = &notes.cases[attribute("name")];
        } else if (reader.name() == QLatin1String("property")) {
            if (current != nullptr) {
                current->properties.emplace_back(attribute("name"), attribute("value"));
            } else if (attribute("name") == "version") {
                notes.suiteVersions.push_back(attribute("value"));
            }
        } else if (reader.name() == QLatin1String("system-out") && current != nullptr) {
            current->systemOut = reader.readElementText().toStdString();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return notes;
}

std::vector<std::string> WarnLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : LinesOf(out)) {
        if (line.starts_with("WARN  ")) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The WARN lines a run at several densities printed for 96, worded as a run at 96 alone
// words them (without " at 96 dpi").
std::vector<std::string> WarnLinesAt96(const std::string& out) {
    std::vector<std::string> at96;
    for (const std::string& line : WarnLines(out)) {
        const std::size_t at = line.find(" at 96 dpi: ");
        if (at != std::string::npos) {
            at96.push_back(line.substr(0, at) + ": " + line.substr(at + 12));
        }
    }
    return at96;
}

TEST(ReportRules, ARunAtSeveralDensitiesReportsWhatOneDensityReports) {
    QTemporaryDir folder;
    const auto path = [&](const char* name) {
        return folder.filePath(name);
    };
    const TConsoleRun one = Start({"--density=96", "--pictures=" + path("one"),
                                   "--xml=" + path("one.xml"), "--html=" + path("one.html")});
    const TConsoleRun several =
        Start({"--densities=96,144", "--pictures=" + path("several"),
               "--xml=" + path("several.xml"), "--html=" + path("several.html")});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(several.exitCode, 1);

    // The console: each WARN line of the run at 96, named with its density.
    const std::vector<std::string> warnings = WarnLines(one.out);
    ASSERT_FALSE(warnings.empty()) << one.out; // Label1 overlaps Edit1 at 96 ppi
    EXPECT_EQ(WarnLinesAt96(several.out), warnings) << several.out;

    // The JUnit report: the same properties and standard output for each test at 96, the
    // pictures in the folder the run was given, the version in every suite.
    const TReportNotes single = ReadNotes(path("one.xml"));
    const TReportNotes both = ReadNotes(path("several.xml"));
    EXPECT_EQ(single.suiteVersions.size(), 1u);
    ASSERT_EQ(both.suiteVersions.size(), 2u);
    EXPECT_EQ(both.suiteVersions[0], single.suiteVersions.at(0));
    std::size_t compared = 0;
    for (const auto& [name, notes] : single.cases) {
        const auto found = both.cases.find(name + " at 96 dpi");
        ASSERT_NE(found, both.cases.end()) << name;
        EXPECT_EQ(found->second.systemOut, notes.systemOut) << name;
        ASSERT_EQ(found->second.properties.size(), notes.properties.size()) << name;
        for (std::size_t i = 0; i < notes.properties.size(); ++i) {
            std::string expected = notes.properties[i].second;
            if (notes.properties[i].first == "picture") {
                const std::size_t folderName = expected.find("/one/");
                ASSERT_NE(folderName, std::string::npos) << expected;
                expected.replace(folderName, 5, "/several/");
            }
            EXPECT_EQ(found->second.properties[i].first, notes.properties[i].first) << name;
            EXPECT_EQ(found->second.properties[i].second, expected) << name;
        }
        compared += notes.properties.size();
    }
    EXPECT_GT(compared, warnings.size()) << "pictures and warnings compared";

    // The HTML report: each warning of the run at 96 shown.
    const std::string page = ReadFile(path("several.html").toStdString());
    for (const std::string& line : warnings) {
        const std::string warning = line.substr(line.find(": ") + 2);
        EXPECT_TRUE(Has(page, warning.substr(0, warning.find(" × ")))) << warning;
    }
}

// Layout checks without pictures: the children picture nothing and still tell the warnings.
TEST(ReportRules, LayoutWarningsWithoutPicturesAreReportedAtSeveralDensitiesToo) {
    QTemporaryDir folder;
    const TConsoleRun one =
        Start({"--density=96", "--layout-checks=warn", "--xml=" + folder.filePath("one.xml")});
    const TConsoleRun several = Start(
        {"--densities=96,144", "--layout-checks=warn", "--xml=" + folder.filePath("two.xml")});
    const std::vector<std::string> warnings = WarnLines(one.out);
    ASSERT_FALSE(warnings.empty()) << one.out;
    EXPECT_EQ(WarnLinesAt96(several.out), warnings) << several.out;
    const TReportNotes single = ReadNotes(folder.filePath("one.xml"));
    const TReportNotes both = ReadNotes(folder.filePath("two.xml"));
    for (const auto& [name, notes] : single.cases) {
        const auto found = both.cases.find(name + " at 96 dpi");
        ASSERT_NE(found, both.cases.end()) << name;
        EXPECT_EQ(found->second.systemOut, notes.systemOut) << name;
        EXPECT_EQ(found->second.properties, notes.properties) << name;
    }
}

// Whatever the children did, the report names the run, each suite and each case's class.
TEST(ReportRules, AReportNamesItsRunWhenNoChildSaidItsName) {
    struct TCase {
        QStringList arguments;
        std::map<QString, QString> variables;
        int cases; // testcases expected
    };
    const std::vector<TCase> cases = {
        // A shard that holds none of the 16 pairs: no child at all.
        {{"--densities=96,120"}, {{"TEST_TOTAL_SHARDS", "40"}, {"TEST_SHARD_INDEX", "39"}}, 0},
        // Children that time out before they plan anything.
        {{"--densities=96,120", "--timeout=0.001"}, {}, -1},
    };
    for (const TCase& c : cases) {
        QTemporaryDir folder;
        const QString xml = folder.filePath("r.xml");
        const QString html = folder.filePath("r.html");
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        Start(c.arguments + QStringList{"--xml=" + xml, "--html=" + html}, c.variables);
        QFile file(xml);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&file);
        int testcases = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const std::string name = reader.attributes().value("name").toString().toStdString();
            if (reader.name() == QLatin1String("testsuites")) {
                EXPECT_EQ(name, "TestProgramConsole");
            } else if (reader.name() == QLatin1String("testsuite")) {
                EXPECT_TRUE(name.starts_with("TestProgramConsole at ")) << name;
            } else if (reader.name() == QLatin1String("testcase")) {
                ++testcases;
                EXPECT_FALSE(reader.attributes().value("classname").isEmpty()) << name;
            }
        }
        EXPECT_FALSE(reader.hasError());
        if (c.cases >= 0) {
            EXPECT_EQ(testcases, c.cases);
        } else {
            EXPECT_GT(testcases, 0);
        }
        EXPECT_TRUE(Has(ReadFile(html.toStdString()), "<title>Test report: TestProgramConsole<"));
    }
}

} // namespace
