#pragma once

// Opening a failure's place ("suite/scalingTests.cpp:38") in the user's editor. The editor
// command is a template with {file} and {line}; it is split into arguments before the
// place is put in, and started without a shell, so no file name can change what runs.

#include "platform/runner/editor/Terminals.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace GUITestRunner {

struct TSourcePlace {
    QString File; // relative to the source folder, or absolute
    int Line = 0; // 0: not known
    // Another program told it (the console program's stream): it is opened only when it
    // lies inside the source folder, links resolved.
    bool InsideRootOnly = false;
};

// "file:line" or a bare "file"; nothing for an empty text.
std::optional<TSourcePlace> ParseSourcePlace(const QString& text);

// The folder the program was built from, which relative places are taken against.
QString SourceRoot();

// The editor command the user gets by default: from $VISUAL, else $EDITOR, with the
// editor's own way of naming a line when it is one we know (an unknown editor gets the
// file alone, not an argument it could take for a file name). Empty when neither is set:
// then the desktop's default opener is used. A terminal editor is put in a terminal
// program only when it is started, so the command stays what the user would write.
QString DefaultEditorCommand();
QString DefaultEditorCommand(const QString& visual, const QString& editor);

// The program and its arguments for `command` and a place; {file} and {line} are replaced
// inside each argument, and the file is appended when the command names no {file}.
// Empty when the command is.
QStringList EditorArguments(const QString& command, const QString& file, int line);

class TEditorLauncher;

// Whether the program (a name or a path) is an editor we know to draw in a terminal.
bool NeedsTerminal(const QString& program);

// Opens the place: with the editor command, or without one with the desktop's default
// opener (the file, no line). A terminal editor is started inside a terminal program
// (`findTerminal`, by default FindTerminal()); with none, the desktop's opener is used and
// the sentence returned says so. Returns an empty text when the editor was started, else
// one sentence for the status bar (a place that must lie inside `sourceRoot` and does not
// is one too). With a `launcher`, an editor that ends at once with an
// error is reported through it. With `lineGiven`, whether the program started was told the
// line: only an editor command that names {line} is (the desktop's opener never is).
QString OpenSource(const TSourcePlace& place, const QString& editorCommand,
                   const QString& sourceRoot = SourceRoot(), TEditorLauncher* launcher = nullptr,
                   const std::function<std::optional<TTerminal>()>& findTerminal = {},
                   bool* lineGiven = nullptr);

} // namespace GUITestRunner
