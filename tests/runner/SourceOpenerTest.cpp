// Opening a failure's place in an editor: the place is parsed, found under the source
// folder and handed to the editor as single arguments; a stand-in editor script records
// what it was given.

#include "platform/runner/editor/SourceOpener.h"
#include "../common/SystemReason.h"
#include "RunnerFixture.h"
#include "platform/runner/editor/EditorLauncher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>

namespace RunnerTests {
namespace {

using GUITestRunner::EditorArguments;
using GUITestRunner::TSourcePlace;

// A text with the place expected from it. nullopt means that the text names no place at all; a
// line of 0 means that a file was found but no usable line.
struct TPlaceCase {
    const char* Text;
    std::optional<std::pair<const char*, int>> Place;
};

class SourcePlace : public ::testing::TestWithParam<TPlaceCase> {};

// Both optionals are compared first, with an ASSERT, so that neither is read below when only one
// of them holds a place.
TEST_P(SourcePlace, IsFileAndLine) {
    const auto place = GUITestRunner::ParseSourcePlace(GetParam().Text);
    ASSERT_EQ(place.has_value(), GetParam().Place.has_value());
    if (place) {
        EXPECT_EQ(place->File, GetParam().Place->first);
        EXPECT_EQ(place->Line, GetParam().Place->second);
    }
}

// The last colon splits the text, so "dir:x/file.cpp:12" keeps its first colon in the file name.
// What follows must be a line from 1 up: with "file.cpp:0" or "file.cpp:" the whole text stays the
// file and the line is 0. Spaces around the text go, those inside stay.
INSTANTIATE_TEST_SUITE_P(
    Texts, SourcePlace,
    ::testing::Values(TPlaceCase{"suite/scalingTests.cpp:38", {{"suite/scalingTests.cpp", 38}}},
                      TPlaceCase{" a b.cpp:7 ", {{"a b.cpp", 7}}},
                      TPlaceCase{"dir:x/file.cpp:12", {{"dir:x/file.cpp", 12}}},
                      TPlaceCase{"file.cpp", {{"file.cpp", 0}}},
                      TPlaceCase{"file.cpp:", {{"file.cpp:", 0}}},
                      TPlaceCase{"file.cpp:0", {{"file.cpp:0", 0}}}, TPlaceCase{"", std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The first argument wins over the second unless it is blank; two spaces count as blank too.
TEST(EditorCommand, DefaultsFromVisualThenEditorInTheEditorsOwnLineSyntax) {
    using GUITestRunner::DefaultEditorCommand;
    EXPECT_EQ(DefaultEditorCommand("", ""), "");
    EXPECT_EQ(DefaultEditorCommand("  ", ""), "");
    EXPECT_EQ(DefaultEditorCommand("", "code"), "code --goto {file}:{line}");
    EXPECT_EQ(DefaultEditorCommand("gedit", "code"), "gedit +{line} {file}");
    // The editor is recognised by the last part of its path, while the command keeps the full
    // path.
    EXPECT_EQ(DefaultEditorCommand("", "/usr/local/bin/emacs"),
              "/usr/local/bin/emacs +{line} {file}");
    EXPECT_EQ(DefaultEditorCommand("", "kate"), "kate --line {line} {file}");
    // An editor we do not know gets the file alone: "+38" could be taken for a file name.
    EXPECT_EQ(DefaultEditorCommand("", "myeditor --wait"), "myeditor --wait {file}");
}

// The file name holds spaces and a semicolon and must still come out as one element, so the
// command is split into arguments before the name goes in, not after.
TEST(EditorCommand, PlacesAreSubstitutedInsideSingleArguments) {
    const QString file = "/src/my file; rm -rf ~.cpp";
    EXPECT_EQ(EditorArguments("ed -l {line} {file}", file, 38),
              (QStringList{"ed", "-l", "38", file}));
    EXPECT_EQ(EditorArguments("ed --goto {file}:{line}", file, 5),
              (QStringList{"ed", "--goto", file + ":5"}));
    EXPECT_EQ(EditorArguments("\"my editor\" +{line}", file, 2),
              (QStringList{"my editor", "+2", file}))
        << "a command without {file} gets the file last";
    EXPECT_EQ(EditorArguments("ed +{line} {file}", file, 0), (QStringList{"ed", "+1", file}))
        << "no line known: the first";
    // Replacing {file} first and then looking for {line} in the result would turn this name into
    // "3.cpp".
    EXPECT_EQ(EditorArguments("ed {file}", "{line}.cpp", 3), (QStringList{"ed", "{line}.cpp"}))
        << "a file name is not a template";
    // An empty command gives an empty list: the rule that adds the file last does not apply
    // without a program.
    EXPECT_EQ(EditorArguments("", file, 1), QStringList{});
}

// A folder with the sources and a stand-in editor that writes its arguments, one a line,
// to a file beside itself.
class OpenSource : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("src/suite"));
        QFile source(SourceFile());
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        Editor = dir_.filePath("stand-in editor");
        QFile script(Editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Root() const { return dir_.filePath("src"); }
    QString Beside(const char* name) const { return dir_.filePath(name); }
    QString SourceFile() const { return dir_.filePath("src/suite/my file;echo x.cpp"); }
    // What the editor was given; empty when it did not run within the limit.
    QStringList RecordedArguments(int limitMs = 5000) const {
        QFile record(Editor + ".args");
        if (!WaitFor([&] { return record.exists(); }, limitMs) ||
            !record.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QString Editor;

private:
    QTemporaryDir dir_;
};

TEST_F(OpenSource, HandsTheEditorTheFileAsOneArgumentAndTheLine) {
    const QString command = '"' + Editor + "\" --line={line} {file}";
    const TSourcePlace place{"suite/my file;echo x.cpp", 38};
    EXPECT_EQ(GUITestRunner::OpenSource(place, command, Root()), "");
    EXPECT_EQ(RecordedArguments(), (QStringList{"--line=38", SourceFile()}));
}

TEST_F(OpenSource, AnAbsolutePlaceIsTakenAsItIs) {
    const TSourcePlace place{SourceFile(), 4};
    // The root does not exist, so the test passes only if an absolute path is not joined to it.
    EXPECT_EQ(GUITestRunner::OpenSource(place, '"' + Editor + "\" {file}:{line}", "/nowhere"), "");
    EXPECT_EQ(RecordedArguments(), QStringList{SourceFile() + ":4"});
}

// A place another program told (InsideRootOnly) opens only inside the source folder, links
// resolved: a place that climbs out of it, an absolute path elsewhere or a link inside it
// to a file outside is one sentence, and no editor starts. Inside, the resolved file opens.
TEST_F(OpenSource, AToldPlaceOpensOnlyInsideTheSourceFolder) {
    const QString outside = Beside("outside.cpp");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(outside, Root() + "/suite/link.cpp"));
    ASSERT_TRUE(QFile::link(Root() + "/suite", Beside("suite link")));
    const QString command = '"' + Editor + "\" {file}";
    for (const QString& refused : {QString("../outside.cpp"), outside, QString("suite/link.cpp"),
                                   QString("suite/../../outside.cpp")}) {
        EXPECT_EQ(GUITestRunner::OpenSource({refused, 3, true}, command, Root()),
                  "The place " + refused + " lies outside the source folder " + Root() +
                      ": it was not opened.");
    }
    EXPECT_FALSE(QFile::exists(Editor + ".args")) << "refused before anything started";
    // Untold (the program's own run), the same place opens as it is.
    EXPECT_EQ(GUITestRunner::OpenSource({"../outside.cpp", 3}, command, Root()), "");
    EXPECT_EQ(RecordedArguments(), QStringList{outside});
    QFile::remove(Editor + ".args");
    // Inside the folder by "..", or through a link from outside: the file itself opens.
    const QString source = SourceFile();
    for (const QString& inside :
         {QString("suite/../suite/my file;echo x.cpp"), Beside("suite link/my file;echo x.cpp")}) {
        EXPECT_EQ(GUITestRunner::OpenSource({inside, 3, true}, command, Root()), "")
            << inside.toStdString();
        EXPECT_EQ(RecordedArguments(), QStringList{QFileInfo(source).canonicalFilePath()})
            << inside.toStdString();
        QFile::remove(Editor + ".args");
    }
}

TEST_F(OpenSource, AMissingFileIsReportedAndNothingStarts) {
    const TSourcePlace place{"suite/gone.cpp", 3};
    const QString message = GUITestRunner::OpenSource(place, '"' + Editor + "\" {file}", Root());
    EXPECT_EQ(message, "The file suite/gone.cpp was not found under " + Root() + ".");
    // Showing that nothing ran takes the whole limit, so it is kept short here.
    EXPECT_EQ(RecordedArguments(300), QStringList{});
}

TEST_F(OpenSource, AnEditorThatCannotStartIsReported) {
    const TSourcePlace place{"suite/my file;echo x.cpp", 1};
    const QString message = GUITestRunner::OpenSource(place, "/no/such/editor {file}", Root());
    EXPECT_EQ(message, "The editor /no/such/editor could not be started.");
    GUITestRunner::TEditorLauncher launcher([](const QString&) {});
    EXPECT_EQ(GUITestRunner::OpenSource(place, "/no/such/editor {file}", Root(), &launcher),
              QString::fromStdString("The editor /no/such/editor could not be started: " +
                                     SystemReason(ENOENT) + "."));
}

// A terminal editor runs inside the terminal program found, as one command after its
// run option; the stand-in terminal records what it was given.
TEST_F(OpenSource, ATerminalEditorRunsInsideATerminalProgram) {
    const TSourcePlace place{"suite/my file;echo x.cpp", 38};
    const auto terminal = [this] {
        return std::optional<GUITestRunner::TTerminal>({Editor, {"-e"}});
    };
    EXPECT_EQ(GUITestRunner::OpenSource(place, "vim +{line} {file}", Root(), nullptr, terminal),
              "");
    EXPECT_EQ(RecordedArguments(), (QStringList{"-e", "vim", "+38", SourceFile()}));
}

// With no terminal program the file goes to the desktop's opener, and the user is told why
// the editor did not come up.
TEST_F(OpenSource, WithoutATerminalProgramATerminalEditorIsNotStartedUnseen) {
    const TSourcePlace place{"suite/my file;echo x.cpp", 3};
    const auto none = [] {
        return std::optional<GUITestRunner::TTerminal>();
    };
    const QString message =
        GUITestRunner::OpenSource(place, '"' + Editor + "/../vi\" {file}", Root(), nullptr, none);
    EXPECT_TRUE(message.startsWith("vi needs a terminal and none was found ($TERMINAL, "
                                   "x-terminal-emulator"))
        << message.toStdString();
    EXPECT_EQ(RecordedArguments(300), QStringList{});
}

// An editor that ends at once with an error is reported with its status and its last
// words on stderr; one that hands the file on and ends well is not.
TEST(EditorLauncher, AnEditorThatStopsAtOnceIsReportedWithTheReason) {
    QStringList reports;
    GUITestRunner::TEditorLauncher launcher([&](const QString& why) { reports << why; });
    EXPECT_EQ(launcher.Start("/bin/sh", {"-c", "echo starting >&2; echo 'cannot open display' "
                                               ">&2; exit 3"}),
              "");
    ASSERT_TRUE(WaitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QStringList{"The editor sh stopped at once (exit code 3): cannot open "
                                   "display"});
    reports.clear();
    EXPECT_EQ(launcher.Start("/bin/sh", {"-c", "exit 0"}), "");
    EXPECT_FALSE(WaitFor([&] { return !reports.isEmpty(); }, 500));
}

// An editor that ends with an error only after the watch (a user's own editor, closed
// later) is no news: it is reaped without a word. The stand-in waits for a file to appear.
TEST(EditorLauncher, AnEditorThatFailsAfterTheWatchIsNotReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pid = dir.filePath("pid");
    const QString go = dir.filePath("go");
    QStringList reports;
    constexpr std::chrono::milliseconds Watch(50);
    GUITestRunner::TEditorLauncher launcher([&](const QString& why) { reports << why; }, Watch);
    const QString script = "echo $$ > '" + pid + "'; while [ ! -e '" + go +
                           "' ]; do sleep 0.01; done; echo 'gone wrong' >&2; exit 5";
    ASSERT_EQ(launcher.Start("/bin/sh", {"-c", script}), "");
    QElapsedTimer sinceStart;
    sinceStart.start();
    QFile pidFile(pid);
    ASSERT_TRUE(WaitFor([&] { return pidFile.size() > 0; }));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QString proc = "/proc/" + QString::fromUtf8(pidFile.readAll()).trimmed();
    // Past the watch for certain: this timer started after the launcher's.
    ASSERT_TRUE(WaitFor([&] { return sinceStart.elapsed() > Watch.count(); }));
    QFile(go).open(QIODevice::WriteOnly);
    // Reaped: the process is gone, not a zombie, once the launcher has collected it.
    ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(proc); }, 30000));
    EXPECT_EQ(reports, QStringList{});
}

// Terminal programs: the user's $TERMINAL (with its own options) first, then Debian's
// choice, then the common ones, each with its own way to be told the command.
TEST(Terminals, TheUsersFirstThenTheCommonOnes) {
    using GUITestRunner::FindTerminal;
    QStringList present;
    const auto find = [&](const QString& name) {
        return present.contains(name) ? "/usr/bin/" + name : QString();
    };
    EXPECT_FALSE(FindTerminal("", find).has_value());
    present = {"xterm", "gnome-terminal"};
    auto found = FindTerminal("", find);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Program, "/usr/bin/gnome-terminal");
    EXPECT_EQ(found->RunCommand, QStringList{"--"});
    present << "x-terminal-emulator";
    EXPECT_EQ(FindTerminal("", find)->Program, "/usr/bin/x-terminal-emulator");
    EXPECT_EQ(FindTerminal("no-such-terminal", find)->Program, "/usr/bin/x-terminal-emulator");
    present << "kitty";
    found = FindTerminal("kitty --single-instance", find);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Program, "/usr/bin/kitty");
    EXPECT_EQ(found->RunCommand, QStringList{"--single-instance"});
    // The user's options (a blank inside double quotes) before the run option, which the
    // editor's command must follow.
    found = FindTerminal("xterm -fa \"DejaVu Sans Mono\"", find);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Program, "/usr/bin/xterm");
    EXPECT_EQ(found->RunCommand, (QStringList{"-fa", "DejaVu Sans Mono", "-e"}));
}

TEST(SourceRoot, IsTheFolderTheProgramWasBuiltFrom) {
    EXPECT_TRUE(
        QFile::exists(GUITestRunner::SourceRoot() + "/platform/runner/editor/SourceOpener.cpp"));
}

} // namespace
} // namespace RunnerTests
