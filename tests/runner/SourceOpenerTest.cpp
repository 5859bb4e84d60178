// Opening a failure's place in an editor: the place is parsed, found under the source
// folder and handed to the editor as single arguments; a stand-in editor script records
// what it was given.

#include "platform/runner/editor/SourceOpener.h"
#include "RunnerFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        // The source stays empty, since only its existence matters. Its folder is made first
        // because QFile does not create folders.
        QFile source(SourceFile());
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        // The space in the name obliges each command below to put the editor in quotes.
        Editor = dir_.filePath("stand-in editor");
        QFile script(Editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a temporary name that is then renamed, so a record that exists is
        // complete and the waiting test cannot read half of it.
        script.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        // Closing writes out the buffered text, and a system may refuse to execute a file that is
        // still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Root() const { return dir_.filePath("src"); }
    QString SourceFile() const { return dir_.filePath("src/suite/my file;echo x.cpp"); }
    // What the editor was given; empty when it did not run within the limit.
    QStringList RecordedArguments(int limitMs = 5000) const {
        // The editor is a process of its own and may write after OpenSource has returned, hence
        // the wait. Skipping empty parts drops the one after the last newline, and would also drop
        // an empty argument.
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

TEST_F(OpenSource, AMissingFileIsReportedAndNothingStarts) {
    const TSourcePlace place{"suite/gone.cpp", 3};
    const QString message = GUITestRunner::OpenSource(place, '"' + Editor + "\" {file}", Root());
    EXPECT_EQ(message, "The file suite/gone.cpp was not found under " + Root() + ".");
    // Showing that nothing ran takes the whole limit, so it is kept short here.
    EXPECT_EQ(RecordedArguments(300), QStringList{});
}

TEST_F(OpenSource, AnEditorThatCannotStartIsReported) {
    const TSourcePlace place{"suite/my file;echo x.cpp", 1};
    // The source file exists, so the only thing that can go wrong is the start. The message names
    // the program without its arguments.
    const QString message = GUITestRunner::OpenSource(place, "/no/such/editor {file}", Root());
    EXPECT_EQ(message, "The editor /no/such/editor could not be started.");
}

TEST(SourceRoot, IsTheFolderTheProgramWasBuiltFrom) {
    EXPECT_TRUE(
        QFile::exists(GUITestRunner::SourceRoot() + "/platform/runner/editor/SourceOpener.cpp"));
}

} // namespace
} // namespace RunnerTests
