#pragma once

// Terminal programs: an editor that draws in a terminal (vim, nano) is visible only inside
// one, and a runner started from the desktop has none. The user's own ($TERMINAL) comes
// first, then Debian's choice (x-terminal-emulator), then the common ones.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace GUITestRunner {

struct TTerminal {
    QString Program;        // as found: a path
    QStringList RunCommand; // the arguments before the command to run in it, e.g. {"-e"}
};

// The full path of an executable of that name (or path), empty when there is none.
using TFindProgram = std::function<QString(const QString&)>;
QString FindOnPath(const QString& name);

// The first terminal program that exists: `terminalVariable` (a program, maybe with its
// own arguments) when it names one, else x-terminal-emulator, then the common ones.
std::optional<TTerminal> FindTerminal(const QString& terminalVariable,
                                      const TFindProgram& find = FindOnPath);
// From $TERMINAL and the PATH.
std::optional<TTerminal> FindTerminal();

// The names FindTerminal tries after $TERMINAL, in order ("x-terminal-emulator, …").
QString TerminalsTried();

} // namespace GUITestRunner
