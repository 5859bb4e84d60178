// Which terminal program to run a terminal editor in, and how each one is told what to run.

#include "platform/runner/editor/Terminals.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace GUITestRunner {

namespace {

struct TKnownTerminal {
    const char* Name;
    const char* RunCommand; // empty: the command follows the options directly
};

// In the order they are tried. x-terminal-emulator is whichever one Debian's alternatives
// chose, and all of those take -e.
constexpr std::array<TKnownTerminal, 12> KnownTerminals{{
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"konsole", "-e"},
    {"xfce4-terminal", "-x"},
    {"mate-terminal", "-x"},
    {"terminator", "-x"},
    {"alacritty", "-e"},
    {"kitty", ""},
    {"foot", ""},
    {"urxvt", "-e"},
    {"lxterminal", "-e"},
    {"xterm", "-e"},
}};

QStringList RunCommandOf(const QString& program) {
    const QString name = QFileInfo(program).fileName();
    for (const TKnownTerminal& known : KnownTerminals) {
        if (name == QLatin1String(known.Name)) {
            return *known.RunCommand ? QStringList{QString::fromLatin1(known.RunCommand)}
                                     : QStringList{};
        }
    }
    return {"-e"}; // what nearly every terminal program understands
}

} // namespace

QString FindOnPath(const QString& name) {
    if (name.contains(u'/')) {
        const QFileInfo file(name);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

std::optional<TTerminal> FindTerminal(const QString& terminalVariable, const TFindProgram& find) {
    QStringList own = QProcess::splitCommand(terminalVariable.trimmed());
    if (!own.isEmpty()) {
        const QString program = find(own.takeFirst());
        if (!program.isEmpty()) {
            return TTerminal{program, own + RunCommandOf(program)};
        }
    }
    for (const TKnownTerminal& known : KnownTerminals) {
        const QString program = find(QString::fromLatin1(known.Name));
        if (!program.isEmpty()) {
            return TTerminal{program, RunCommandOf(program)};
        }
    }
    return std::nullopt;
}

std::optional<TTerminal> FindTerminal() {
    return FindTerminal(qEnvironmentVariable("TERMINAL"));
}

QString TerminalsTried() {
    QStringList names{"$TERMINAL"};
    for (const TKnownTerminal& known : KnownTerminals) {
        names << QString::fromLatin1(known.Name);
    }
    return names.join(", ");
}

} // namespace GUITestRunner
