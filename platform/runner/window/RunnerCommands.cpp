/*
 * Turns one static table of commands into the window's actions, menus, toolbar and tree context
 * menu. BuildCommands makes a QAction for each row, stores it through the row's member pointer and
 * connects it; after that the menu and toolbar builders walk the table again and read the actions
 * back from those members, so they must come second. A row either calls its Run handler or, when
 * it names an option, is a checkable action that sets that option on the runner. Row order decides
 * the order within a menu, while the toolbar sorts by place.
 */
#include "platform/runner/window/RunnerCommands.h"

#include "platform/runner/widgets/StatusLamps.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/runner/window/TreeCommands.h"
#include "platform/ui/Controls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>

#include <map>

namespace GUITestRunner {

namespace {

using R = TGUITestRunner;
using C = TRunnerCommands;
using O = TRunnerOptions;
// Joined to a key with '|' these give the QKeyCombination that a row holds.
constexpr auto Ctrl = Qt::CTRL;
constexpr auto CtrlAlt = Qt::CTRL | Qt::ALT;
constexpr auto AltShift = Qt::ALT | Qt::SHIFT;
// Marks a row without a shortcut. MakeAction compares with it and then leaves both the action's
// shortcut and the key in the tooltip unset.
constexpr QKeyCombination NoKey{};

// Sizes a pane of the window's splitter of that name, when the window has it (the
// Pictures pane's is made with its first pictures).
void ResizeNamed(TGUITestRunner& runner, const char* splitter, int pane, int steps) {
    // The splitter is looked up by object name on each call, so renaming it in the layout turns
    // the command into one that silently does nothing. `pane` is the index within the splitter,
    // and the sign of `steps` gives the direction: "Larger message pane" passes 1 and 1, "Smaller
    // message pane" 1 and -1.
    if (auto* found = runner.Window()->findChild<QSplitter*>(splitter)) {
        ResizePane(*found, pane, steps);
    }
}

// clang-format off
const TCommand Commands[] = {
    // File
    {&C::SaveConfigurationAction, "SaveConfigurationAction", "&Save configuration",
     Ctrl | Qt::Key_S, TMenu::File, false, 0, nullptr, false, [](R& r) { r.SaveConfiguration(); }, nullptr},
    {&C::RestoreSavedAction, "RestoreSavedAction", "&Restore saved configuration",
     Ctrl | Qt::Key_R, TMenu::File, false, 0, nullptr, false, [](R& r) { r.RestoreSaved(); }, nullptr},
    {&C::SaveResultsAction, "SaveResultsAction", "Save results &as…",
     Ctrl | Qt::SHIFT | Qt::Key_S, TMenu::File, true, 0, nullptr, false, [](R& r) { r.AskSaveResults(); }, nullptr},
    {&C::SaveReportAction, "SaveReportAction", "Save &report…",
     Ctrl | Qt::SHIFT | Qt::Key_H, TMenu::File, false, 0, nullptr, false, [](R& r) { r.AskSaveReport(); }, nullptr},
    {&C::ExitAction, "ExitAction", "E&xit",
     Ctrl | Qt::Key_Q, TMenu::File, true, 0, nullptr, false, [](R& r) { r.Close(); }, nullptr},
    // Edit
    {&C::CopyMessageToClipboardAction, "CopyMessageToClipboardAction", "&Copy message to clipboard",
     Ctrl | Qt::SHIFT | Qt::Key_C, TMenu::Edit, false, 41, "Copy message", false, [](R& r) { r.CopyMessage(); }, nullptr},
    // Tests
    {&C::SelectAllAction, "SelectAllAction", "Select &all",
     CtrlAlt | Qt::Key_A, TMenu::Tests, false, 21, "Select all", true, [](R& r) { r.SetAllChecked(true); }, nullptr},
    {&C::DeselectAllAction, "DeselectAllAction", "&Deselect all",
     CtrlAlt | Qt::Key_D, TMenu::Tests, false, 22, "Deselect all", true, [](R& r) { r.SetAllChecked(false); }, nullptr},
    {&C::SelectFailedAction, "SelectFailedAction", "Select &failed",
     CtrlAlt | Qt::Key_F, TMenu::Tests, false, 23, "Select failed", true, [](R& r) { r.SelectFailed(); }, nullptr},
    {&C::SelectCurrentAction, "SelectCurrentAction", "&Select current",
     CtrlAlt | Qt::Key_S, TMenu::Tests, true, 0, nullptr, true, [](R& r) { r.CheckCurrent(true); }, nullptr},
    {&C::DeselectCurrentAction, "DeselectCurrentAction", "Deselect c&urrent",
     CtrlAlt | Qt::Key_U, TMenu::Tests, false, 0, nullptr, true, [](R& r) { r.CheckCurrent(false); }, nullptr},
    // View
    {&C::ExpandAllNodesAction, "ExpandAllNodesAction", "&Expand all nodes",
     Ctrl | Qt::Key_Plus, TMenu::View, false, 31, "Expand all", false, [](R& r) { r.ExpandAllNodes(); }, nullptr},
    {&C::HideTestNodesAction, "HideTestNodesAction", "&Hide test nodes",
     Ctrl | Qt::Key_Minus, TMenu::View, false, 32, "Hide tests", false, [](R& r) { r.HideTestNodes(); }, nullptr},
    {&C::FilterAction, "FilterAction", "&Filter tests",
     Ctrl | Qt::Key_F, TMenu::View, false, 0, nullptr, false, [](R& r) { r.FocusFilter(); }, nullptr},
    {&C::ErrorBoxVisibleAction, "ErrorBoxVisibleAction", "Show &message pane",
     Ctrl | Qt::Key_E, TMenu::View, true, 0, nullptr, false, nullptr, &O::MessagePaneVisible},
    {&C::PicturesPaneVisibleAction, "PicturesPaneVisibleAction", "Show &pictures pane",
     Ctrl | Qt::Key_I, TMenu::View, false, 0, nullptr, false, nullptr, &O::PicturesPaneVisible},
    // The header's clicks and the splitters' drags, from the keyboard: the sort acts on
    // the view with the focus (the tree when neither has it); a step is a tenth.
    {&C::SortByNextColumnAction, "SortByNextColumnAction", "Sort by &next column",
     CtrlAlt | Qt::Key_N, TMenu::View, true, 0, nullptr, false, [](R& r) { SortByNextColumn(*SortTarget({r.TestTree(), r.FailureList()})); }, nullptr},
    {&C::ReverseSortOrderAction, "ReverseSortOrderAction", "&Reverse sort order",
     CtrlAlt | Qt::Key_R, TMenu::View, false, 0, nullptr, false, [](R& r) { ReverseSortOrder(*SortTarget({r.TestTree(), r.FailureList()})); }, nullptr},
    {&C::LargerTreeAction, "LargerTreeAction", "&Larger tree",
     AltShift | Qt::Key_Down, TMenu::View, true, 0, nullptr, false, [](R& r) { ResizeNamed(r, "TreeSplitter", 0, 1); }, nullptr},
    {&C::SmallerTreeAction, "SmallerTreeAction", "&Smaller tree",
     AltShift | Qt::Key_Up, TMenu::View, false, 0, nullptr, false, [](R& r) { ResizeNamed(r, "TreeSplitter", 0, -1); }, nullptr},
    {&C::LargerMessagePaneAction, "LargerMessagePaneAction", "L&arger message pane",
     AltShift | Qt::Key_PageUp, TMenu::View, false, 0, nullptr, false, [](R& r) { ResizeNamed(r, "ResultSplitter", 1, 1); }, nullptr},
    {&C::SmallerMessagePaneAction, "SmallerMessagePaneAction", "Smaller messa&ge pane",
     AltShift | Qt::Key_PageDown, TMenu::View, false, 0, nullptr, false, [](R& r) { ResizeNamed(r, "ResultSplitter", 1, -1); }, nullptr},
    {&C::WiderPicturesPaneAction, "WiderPicturesPaneAction", "&Wider pictures pane",
     AltShift | Qt::Key_Left, TMenu::View, false, 0, nullptr, false, [](R& r) { ResizeNamed(r, "PicturesSplitter", 1, 1); }, nullptr},
    {&C::NarrowerPicturesPaneAction, "NarrowerPicturesPaneAction", "Narrower pi&ctures pane",
     AltShift | Qt::Key_Right, TMenu::View, false, 0, nullptr, false, [](R& r) { ResizeNamed(r, "PicturesSplitter", 1, -1); }, nullptr},
    // Run
    {&C::RunAction, "RunAction", "&Run",
     QKeyCombination(Qt::Key_F9), TMenu::Run, false, 11, "Run", false, [](R& r) { r.RunSelected(); }, nullptr},
    {&C::RunFailedAction, "RunFailedAction", "Run &failed tests",
     Qt::SHIFT | Qt::Key_F9, TMenu::Run, false, 12, "Run failed", false, [](R& r) { r.RunFailed(); }, nullptr},
    {&C::RunAllDensitiesAction, "RunAllDensitiesAction", "Run at all &densities",
     Ctrl | Qt::Key_F9, TMenu::Run, false, 0, nullptr, false, [](R& r) { r.RunAtAllDensities(); }, nullptr},
    {&C::StopAction, "StopAction", "&Stop",
     Ctrl | Qt::Key_F2, TMenu::Run, false, 13, "Stop", false, [](R& r) { r.StopRun(); }, nullptr},
    // Options
    {&C::AutoSaveAction, "AutoSaveAction", "&Auto-save configuration",
     NoKey, TMenu::Options, false, 0, nullptr, false, nullptr, &O::AutoSave},
    {&C::UseRegistryAction, "UseRegistryAction", "Use the &native settings store",
     NoKey, TMenu::Options, false, 0, nullptr, false, nullptr, &O::UseNativeStore},
    {&C::HideTestNodesOnOpenAction, "HideTestNodesOnOpenAction", "&Hide test nodes on open",
     NoKey, TMenu::Options, true, 0, nullptr, false, nullptr, &O::HideTestNodesOnOpen},
    {&C::ShowTestedNodeAction, "ShowTestedNodeAction", "Show &tested node",
     NoKey, TMenu::Options, false, 0, nullptr, false, nullptr, &O::ShowTestedNode},
    {&C::BreakOnFailuresAction, "BreakOnFailuresAction", "&Break on failures",
     NoKey, TMenu::Options, false, 0, nullptr, false, nullptr, &O::BreakOnFailures},
    {&C::EditorCommandAction, "EditorCommandAction", "&Editor command…",
     NoKey, TMenu::Options, true, 0, nullptr, false, [](R& r) { r.AskEditorCommand(); }, nullptr},
    {&C::DensitiesAction, "DensitiesAction", "&Densities…",
     NoKey, TMenu::Options, false, 0, nullptr, false, [](R& r) { r.AskDensities(); }, nullptr},
    // Help
    {&C::KeyboardShortcutsAction, "KeyboardShortcutsAction", "&Keyboard shortcuts",
     QKeyCombination(Qt::Key_F1), TMenu::Help, false, 0, nullptr, false, [](R& r) { r.ShowKeyboardShortcuts(); }, nullptr},
    {&C::AboutAction, "AboutAction", "&About",
     NoKey, TMenu::Help, true, 0, nullptr, false, [](R& r) { r.ShowAbout(); }, nullptr},
};
// clang-format on

const std::pair<TMenu, const char*> MenuTitles[] = {
    {TMenu::File, "&File"}, {TMenu::Edit, "&Edit"}, {TMenu::Tests, "&Tests"},
    {TMenu::View, "&View"}, {TMenu::Run, "&Run"},   {TMenu::Options, "&Options"},
    {TMenu::Help, "&Help"},
};

// Makes the action as a child of the window, which therefore deletes it. The tooltip is the text
// without mnemonics plus the key: "&Run" with F9 becomes "Run  (F9)".
QAction* MakeAction(const TCommand& command, QMainWindow& window) {
    const QString text = QString::fromUtf8(command.Text);
    auto* action = new QAction(text, &window);
    action->setObjectName(command.Name);
    QString tip = WithoutMnemonics(text);
    if (command.Key != NoKey) {
        // Set before the tooltip is put together, because the key's text is read back from the
        // action in the platform's own spelling.
        action->setShortcut(command.Key);
        tip += "  (" + action->shortcut().toString(QKeySequence::NativeText) + ")";
    }
    action->setToolTip(tip);
    // Checkable follows from the row naming an option, and Connect relies on it: an action that is
    // not checkable does not emit toggled.
    action->setCheckable(command.Option != nullptr);
    // Shortcuts work whether or not the menus were ever opened.
    window.addAction(action);
    return action;
}

// The commands that run tests in the window: their actions return at once and the run
// starts from the event loop, so that a caller waiting for the action (a screen reader's
// press, which gets no reply until the action returns) is not held for the whole run and
// its test forms. Run at all densities returns at once by itself (its children run in the
// background), so it needs no turn of the loop.
bool RunsTests(const TCommand& command) {
    return command.Action == &C::RunAction || command.Action == &C::RunFailedAction;
}

// Picks one of three ways to reach the runner. A row that names no option must have a Run handler,
// since the last branch calls it without a test. The connections end with `context`, and the
// lambdas hold `runner` by reference, so the runner must live at least as long as `context`.
void Connect(const TCommand& command, QAction& action, TGUITestRunner& runner,
             const QObject& context) {
    // Tested first, because these rows have no option and would otherwise fall to the last branch,
    // which runs the handler inside the signal.
    if (RunsTests(command)) {
        QObject::connect(&action, &QAction::triggered, &context,
                         ui::Guarded([&runner, &action, run = command.Run](bool) {
                             runner.PostCommand(action, run);
                         }));
    } else if (command.Option) {
        // Toggled, unlike triggered, is also emitted when code calls setChecked, so the option
        // follows the check mark however it was changed. Setting the state it already has emits
        // nothing.
        QObject::connect(&action, &QAction::toggled, &context,
                         ui::Guarded([&runner, option = command.Option](bool on) {
                             runner.SetOption(option, on);
                         }));
    } else {
        QObject::connect(&action, &QAction::triggered, &context,
                         ui::Guarded([&runner, run = command.Run](bool) { run(runner); }));
    }
}

// Goes through the whole table once for each title, so the menus stand in the order of MenuTitles
// and their items in table order, even where rows of one menu are not next to each other. A menu
// value without a title there would leave its commands out of the menu bar.
void BuildMenus(const TRunnerCommands& commands, QMainWindow& window) {
    for (const auto& [menu, title] : MenuTitles) {
        QMenu* built = window.menuBar()->addMenu(title);
        for (const TCommand& command : Commands) {
            if (command.Menu != menu) {
                continue;
            }
            // The separator goes in front of this row's item, so on the first row of a menu it
            // would have no item above it.
            if (command.SeparatorBefore) {
                built->addSeparator();
            }
            built->addAction(commands.*command.Action);
        }
    }
}

void BuildToolBar(const TRunnerCommands& commands, QMainWindow& window) {
    QToolBar* toolBar = window.addToolBar("Main");
    // QMainWindow::saveState and findChild know a toolbar by its object name.
    toolBar->setObjectName("MainToolBar");
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The map sorts by place, since the table is in menu order: "Copy message" (41) is listed well
    // before "Run" (11) but has to come last. Places must be unique, because emplace keeps the
    // first action at a place and drops a later one.
    std::map<int, QAction*> placed;
    for (const TCommand& command : Commands) {
        if (command.ToolBarPlace > 0) {
            QAction* action = commands.*command.Action;
            // Without a short text the button would show the action's whole text less its
            // mnemonic, which is what Qt uses when no icon text is set.
            if (command.ToolBarText) {
                action->setIconText(QString::fromUtf8(command.ToolBarText));
            }
            placed.emplace(command.ToolBarPlace, action);
        }
    }
    // No group yet: keeps a separator from being put before the first button.
    int group = -1;
    for (const auto& [place, action] : placed) {
        // Integer division gives the group: from 12 to 13 both are 1 and the buttons stay
        // together, from 13 to 21 it goes from 1 to 2 and a separator comes between. Gaps in the
        // numbers do no harm.
        if (group >= 0 && place / 10 != group) {
            toolBar->addSeparator();
        }
        group = place / 10;
        toolBar->addAction(action);
    }
}

} // namespace

// Compares the characters of the names, case included. Before BuildCommands has filled the
// members, a known name gives null just as an unknown one does.
QAction* TRunnerCommands::Find(std::string_view objectName) const {
    for (const TCommand& command : Commands) {
        if (command.Name == objectName) {
            return this->*command.Action;
        }
    }
    return nullptr;
}

// Reads the members as they are now, so the list has its full length but holds null pointers until
// BuildCommands has run.
std::vector<QAction*> TRunnerCommands::All() const {
    std::vector<QAction*> all;
    for (const TCommand& command : Commands) {
        all.push_back(this->*command.Action);
    }
    return all;
}

// A value that is not in MenuTitles gives a null QString, so a new TMenu value needs a title there
// as well.
QString MenuTitle(TMenu menu) {
    for (const auto& [each, title] : MenuTitles) {
        if (each == menu) {
            return QString::fromUtf8(title);
        }
    }
    return {};
}

// The span looks at a static array, so callers may keep it, and the rows' addresses, for as long
// as the program runs.
std::span<const TCommand> CommandTable() {
    return Commands;
}

// Copies the text and leaves out each marker: "Select &all" gives "Select all", and "A && B" gives
// "A & B".
QString WithoutMnemonics(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '&' at the very end marks nothing and is kept; the length test also keeps the index
        // below within the text.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i; // "&&" stands for one '&'; "&x" for x
        }
        plain += text[i];
    }
    return plain;
}

// Fills `commands` and must finish that loop before the menus and toolbar are built, since they
// read their actions from it. The failure list has to be in the window by now, because it is
// looked up by name further down.
void BuildCommands(TRunnerCommands& commands, QMainWindow& window, QWidget& tree,
                   TGUITestRunner& runner, const QObject& context) {
    for (const TCommand& command : Commands) {
        QAction* action = MakeAction(command, window);
        commands.*command.Action = action;
        Connect(command, *action, runner, context);
        // The same QAction is added to the window and to the tree, so its enabled state and
        // shortcut are shared. Qt::ActionsContextMenu, set at the end, makes the tree's menu out
        // of exactly these added actions, in table order.
        if (command.InTreeMenu) {
            tree.addAction(action);
        }
    }
    // Icons are set by member here, as the table has no column for them; the toolbar's other
    // buttons show their text.
    commands.RunAction->setIcon(RunIcon());
    commands.RunFailedAction->setIcon(RunFailedIcon());
    commands.StopAction->setIcon(StopIcon());
    BuildMenus(commands, window);
    BuildToolBar(commands, window);
    // Which view has the focus shows in the views themselves.
    if (auto* view = qobject_cast<QAbstractItemView*>(&tree)) {
        // The tree comes in as a plain QWidget, so the cast decides whether it has a selection to
        // show; another kind of widget is passed over.
        ShowFocusBySelection(*view);
    }
    // With no view of that name in the window this step is skipped without a word.
    if (auto* failures = window.findChild<QAbstractItemView*>("FailureList")) {
        ShowFocusBySelection(*failures);
    }
    // The context menu of the tree offers what applies to a node.
    tree.setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace GUITestRunner
