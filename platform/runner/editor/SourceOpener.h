#pragma once

// Opening a failure's place ("suite/scalingTests.cpp:38") in the user's editor. The editor
// command is a template with {file} and {line}; it is split into arguments before the
// place is put in, and started without a shell, so no file name can change what runs.

#include <QString>
#include <QStringList>

#include <optional>

namespace GUITestRunner {

struct TSourcePlace {
    QString File; // relative to the source folder, or absolute
    int Line = 0; // 0: not known
};

// "file:line" or a bare "file"; nothing for an empty text.
std::optional<TSourcePlace> ParseSourcePlace(const QString& text);

// The folder the program was built from, which relative places are taken against.
QString SourceRoot();

// The editor command the user gets by default: from $VISUAL, else $EDITOR, with the
// editor's own way of naming a line when it is one we know (an unknown editor gets the
// file alone, not an argument it could take for a file name). Empty when neither is set:
// then the desktop's default opener is used.
QString DefaultEditorCommand();
QString DefaultEditorCommand(const QString& visual, const QString& editor);

// The program and its arguments for `command` and a place; {file} and {line} are replaced
// inside each argument, and the file is appended when the command names no {file}.
// Empty when the command is.
QStringList EditorArguments(const QString& command, const QString& file, int line);

// Opens the place: with the editor command, or without one with the desktop's default
// opener (the file, no line). Returns an empty text, or one sentence for the status bar
// saying why nothing opened.
QString OpenSource(const TSourcePlace& place, const QString& editorCommand,
                   const QString& sourceRoot = SourceRoot());

} // namespace GUITestRunner
