#include "platform/runner/editor/SourceOpener.h"

#include "platform/runner/editor/EditorLauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <array>

namespace GUITestRunner {

namespace {

// A row pairs a bare program name, matched exactly, with the text appended to the user's command.
struct TKnownEditor {
    const char* Program;
    const char* Place;  // how it is told the file and line
    bool NeedsTerminal; // it draws in a terminal, and a double-click gives it none
};

// The editors whose way of naming a line we know; "+{line} {file}" is the vi tradition.
constexpr std::array<TKnownEditor, 17> KnownEditors{{
    {"vi", "+{line} {file}", true},
    {"vim", "+{line} {file}", true},
    {"nvim", "+{line} {file}", true},
    {"nano", "+{line} {file}", true},
    {"micro", "+{line} {file}", true},
    {"joe", "+{line} {file}", true},
    {"kak", "+{line} {file}", true},
    {"hx", "{file}:{line}", true},
    {"emacs", "+{line} {file}", false},
    {"emacsclient", "+{line} {file}", false},
    {"gvim", "+{line} {file}", false},
    {"gedit", "+{line} {file}", false},
    {"kate", "--line {line} {file}", false},
    {"code", "--goto {file}:{line}", false},
    {"codium", "--goto {file}:{line}", false},
    {"subl", "{file}:{line}", false},
    {"mousepad", "--line {line} {file}", false},
}};

// The result survives splitCommand as one argument: a"b becomes "a"""b", and blanks inside no
// longer separate words.
QString Quoted(const QString& text) {
    // QProcess::splitCommand's quoting: a quote inside is written three times.
    QString inner = text;
    inner.replace(u'"', QStringLiteral("\"\"\""));
    return u'"' + inner + u'"';
}

// One pass, so a file named "{line}.cpp" is put in as it is.
QString Substituted(const QString& argument, const QString& file, const QString& line) {
    // Scanning resumes after each inserted value, so marks inside it stay literal: "{file}:{line}"
    // with /src/{line}.cpp and 38 gives /src/{line}.cpp:38.
    static const QString fileMark = QStringLiteral("{file}");
    static const QString lineMark = QStringLiteral("{line}");
    QString result;
    for (qsizetype at = 0; at < argument.size();) {
        if (QStringView(argument).mid(at).startsWith(fileMark)) {
            result += file;
            at += fileMark.size();
        } else if (QStringView(argument).mid(at).startsWith(lineMark)) {
            result += line;
            at += lineMark.size();
        } else {
            result += argument[at++];
        }
    }
    return result;
}

} // namespace

std::optional<TSourcePlace> ParseSourcePlace(const QString& text) {
    const QString place = text.trimmed();
    if (place.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype colon = place.lastIndexOf(u':');
    // A colon at position 0 would leave an empty file name, so such text is kept whole.
    if (colon > 0) {
        bool isNumber = false;
        const int line = place.mid(colon + 1).toInt(&isNumber);
        if (isNumber && line > 0) {
            return TSourcePlace{place.left(colon), line};
        }
    }
    return TSourcePlace{place, 0};
}

QString SourceRoot() {
    return QStringLiteral(RUNNER_SOURCE_DIR);
}

QString DefaultEditorCommand(const QString& visual, const QString& editor) {
    const QString chosen = !visual.trimmed().isEmpty() ? visual.trimmed() : editor.trimmed();
    if (chosen.isEmpty()) {
        return {};
    }
    // A path with blanks, unquoted, is still one program.
    const bool wholeIsProgram = QFileInfo(chosen).isFile();
    const QString program = wholeIsProgram ? chosen : QProcess::splitCommand(chosen).value(0);
    const QString base = QFileInfo(program).fileName();
    QString command = wholeIsProgram ? Quoted(chosen) : chosen;
    for (const TKnownEditor& known : KnownEditors) {
        if (base == QLatin1String(known.Program)) {
            return command + u' ' + QLatin1String(known.Place);
        }
    }
    return command + " {file}";
}

QString DefaultEditorCommand() {
    return DefaultEditorCommand(qEnvironmentVariable("VISUAL"), qEnvironmentVariable("EDITOR"));
}

QStringList EditorArguments(const QString& command, const QString& file, int line) {
    // Splitting comes before substitution, so a file name with blanks or quotes stays within one
    // argument.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty()) {
        return arguments;
    }
    // An unknown line opens the file at its first line, since a template's {line} needs some
    // number.
    const QString lineText = QString::number(line > 0 ? line : 1);
    bool namesFile = false;
    // The program itself is taken as written.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // The mark must be looked for before the replacement on the next step removes it.
        namesFile = namesFile || arguments[i].contains(QLatin1String("{file}"));
        arguments[i] = Substituted(arguments[i], file, lineText);
    }
    if (!namesFile) {
        arguments.push_back(file);
    }
    return arguments;
}

bool NeedsTerminal(const QString& program) {
    const QString base = QFileInfo(program).fileName();
    for (const TKnownEditor& known : KnownEditors) {
        if (known.NeedsTerminal && base == QLatin1String(known.Program)) {
            return true;
        }
    }
    return false;
}

namespace {

// The file to open for `place`, absolute, so that no file name can pass for one of the
// editor's options; empty with `problem` set when there is none to open.
QString FileToOpen(const TSourcePlace& place, const QString& sourceRoot, QString& problem) {
    const QString path =
        QDir::isAbsolutePath(place.File) ? place.File : QDir(sourceRoot).filePath(place.File);
    const QFileInfo found(path);
    if (!found.isFile()) {
        problem = QStringLiteral("The file %1 was not found under %2.")
                      .arg(place.File, QDir::toNativeSeparators(sourceRoot));
        return {};
    }
    if (!place.InsideRootOnly) {
        return found.absoluteFilePath();
    }
    // Resolved, links and "..", as the editor would open it; and that path is what it gets,
    // so what was checked is what opens.
    const QString root = QFileInfo(sourceRoot).canonicalFilePath();
    const QString real = found.canonicalFilePath();
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (root.isEmpty() || real.isEmpty() || !real.startsWith(prefix)) {
        problem = QStringLiteral("The place %1 lies outside the source folder %2: it was not "
                                 "opened.")
                      .arg(place.File, QDir::toNativeSeparators(sourceRoot));
        return {};
    }
    return real;
}

bool OpenOnDesktop(const QString& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// A terminal editor's arguments run in a terminal; without one, the file opens on the
// desktop instead, and the sentence says so (or that nothing could open it).
std::optional<QString>
RunInTerminal(QStringList& arguments, const TSourcePlace& place, const QString& file,
              const std::function<std::optional<TTerminal>()>& findTerminal) {
    const std::optional<TTerminal> terminal = findTerminal ? findTerminal() : FindTerminal();
    if (!terminal) {
        const QString editor = QFileInfo(arguments.first()).fileName();
        return OpenOnDesktop(file)
                   ? QStringLiteral("%1 needs a terminal and none was found (%2): opened %3 "
                                    "with the desktop's default program instead.")
                         .arg(editor, TerminalsTried(), place.File)
                   : QStringLiteral("%1 needs a terminal and none was found (%2), and no "
                                    "other program is set to open %3.")
                         .arg(editor, TerminalsTried(), place.File);
    }
    arguments = terminal->RunCommand + arguments;
    arguments.prepend(terminal->Program);
    return std::nullopt;
}

// The program itself is taken as written, so only an argument after it names the line.
bool CommandNamesLine(const QString& editorCommand, int line) {
    const QStringList written = QProcess::splitCommand(editorCommand);
    return line > 0 && std::any_of(written.begin() + 1, written.end(), [](const QString& part) {
               return part.contains(QLatin1String("{line}"));
           });
}

} // namespace

QString OpenSource(const TSourcePlace& place, const QString& editorCommand,
                   const QString& sourceRoot, TEditorLauncher* launcher,
                   const std::function<std::optional<TTerminal>()>& findTerminal, bool* lineGiven) {
    bool givesLine = false;
    const auto given = qScopeGuard([&] {
        if (lineGiven) {
            *lineGiven = givesLine;
        }
    });
    QString problem;
    const QString file = FileToOpen(place, sourceRoot, problem);
    if (file.isEmpty()) {
        return problem;
    }
    QStringList arguments = EditorArguments(editorCommand, file, place.Line);
    if (arguments.isEmpty()) {
        return OpenOnDesktop(file)
                   ? QString()
                   : QStringLiteral("No program is set to open %1: set an editor command "
                                    "in Options > Editor command….")
                         .arg(place.File);
    }
    if (NeedsTerminal(arguments.first())) {
        if (std::optional<QString> instead = RunInTerminal(arguments, place, file, findTerminal)) {
            return *instead;
        }
    }
    const QString program = arguments.takeFirst();
    const QString why = launcher ? launcher->Start(program, arguments)
                        : QProcess::startDetached(program, arguments)
                            ? QString()
                            : QStringLiteral("The editor %1 could not be started.").arg(program);
    givesLine = why.isEmpty() && CommandNamesLine(editorCommand, place.Line);
    return why;
}

} // namespace GUITestRunner
