#pragma once

// The runner's commands, each listed once in a table with its name, text, shortcut, menu,
// toolbar place and text, and handler; the actions, menus, toolbar and shortcuts are all built from
// that table, and code reaches an action through its typed member.

#include "platform/runner/settings/SettingsFormat.h"

#include <QKeyCombination>
#include <QString>

#include <span>
#include <string_view>
#include <vector>

class QAction;
class QMainWindow;
class QObject;
class QWidget;

namespace GUITestRunner {

class TGUITestRunner;

// One member per command: code that enables, checks or triggers a command names it here.
struct TRunnerCommands {
    QAction* RunAction = nullptr;
    QAction* RunFailedAction = nullptr;
    QAction* RunAllDensitiesAction = nullptr;
    QAction* StopAction = nullptr;
    QAction* ExitAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* DeselectAllAction = nullptr;
    QAction* SelectFailedAction = nullptr;
    QAction* SelectCurrentAction = nullptr;
    QAction* DeselectCurrentAction = nullptr;
    QAction* HideTestNodesAction = nullptr;
    QAction* ExpandAllNodesAction = nullptr;
    QAction* FilterAction = nullptr;
    QAction* CopyMessageToClipboardAction = nullptr;
    QAction* ErrorBoxVisibleAction = nullptr;
    QAction* SaveConfigurationAction = nullptr;
    QAction* SaveResultsAction = nullptr;
    QAction* SaveReportAction = nullptr;
    QAction* PicturesPaneVisibleAction = nullptr;
    QAction* SortByNextColumnAction = nullptr;
    QAction* ReverseSortOrderAction = nullptr;
    QAction* LargerTreeAction = nullptr;
    QAction* SmallerTreeAction = nullptr;
    QAction* LargerMessagePaneAction = nullptr;
    QAction* SmallerMessagePaneAction = nullptr;
    QAction* WiderPicturesPaneAction = nullptr;
    QAction* NarrowerPicturesPaneAction = nullptr;
    QAction* RestoreSavedAction = nullptr;
    QAction* AutoSaveAction = nullptr;
    QAction* UseRegistryAction = nullptr;
    QAction* HideTestNodesOnOpenAction = nullptr;
    QAction* ShowTestedNodeAction = nullptr;
    QAction* BreakOnFailuresAction = nullptr;
    QAction* EditorCommandAction = nullptr;
    QAction* DensitiesAction = nullptr;
    QAction* KeyboardShortcutsAction = nullptr;
    QAction* AboutAction = nullptr;

    // The action of that object name, or null: for tests and tools.
    QAction* Find(std::string_view objectName) const;
    // Every action, in table order.
    std::vector<QAction*> All() const;
};

enum class TMenu { File, Edit, Tests, View, Run, Options, Help };
// The menu's title, with its mnemonic: "&File".
QString MenuTitle(TMenu menu);

// One row of the command table.
struct TCommand {
    QAction* TRunnerCommands::*Action;
    const char* Name; // the action's object name
    const char* Text; // with its mnemonic '&'
    QKeyCombination Key;
    TMenu Menu;
    bool SeparatorBefore; // in its menu
    // Place on the toolbar: 0 for none; tens are groups, with a separator between them.
    int ToolBarPlace;
    // The toolbar button's short text (the tooltip keeps the whole one), so that every
    // button fits the default window width; null off the toolbar.
    const char* ToolBarText;
    bool InTreeMenu; // in the tree's context menu
    // A command runs Run; an option is checkable and toggles the member instead.
    void (*Run)(TGUITestRunner& runner);
    bool TRunnerOptions::*Option;
};

std::span<const TCommand> CommandTable();

// Creates every action of the table in `window` with its shortcut and tooltip, connects
// it to `runner`, and builds the menus, the toolbar and the tree's context menu.
void BuildCommands(TRunnerCommands& commands, QMainWindow& window, QWidget& tree,
                   TGUITestRunner& runner, const QObject& context);

// "Select &all" -> "Select all": the text without mnemonics, for tooltips.
QString WithoutMnemonics(const QString& text);

} // namespace GUITestRunner
