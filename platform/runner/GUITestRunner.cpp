#include "platform/runner/GUITestRunner.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>
#include <csignal>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

namespace GUITestRunner {

using TestFramework::ITest;
using TestFramework::ITestPtr;
using TestFramework::TFailureKind;
using TestFramework::TTestFailure;
using TestFramework::TTestResult;

namespace {

// Between tests the window repaints at most this often, so a run of many short tests
// spends its time in the tests and not in painting.
constexpr qint64 RepaintIntervalMs = 80;

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

QString ElapsedText(qint64 ms) {
    return QString("%1:%2:%3.%4")
        .arg(ms / 3'600'000)
        .arg(ms / 60'000 % 60, 2, 10, QChar('0'))
        .arg(ms / 1000 % 60, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

// What the window remembers of one failure or error of the last run.
struct TFailureRecord {
    TTestFailure Failure;
    int Node = -1;
};

} // namespace

bool TracerAttached(std::string_view procStatus) {
    constexpr std::string_view key = "TracerPid:";
    while (!procStatus.empty()) {
        const std::size_t end = procStatus.find('\n');
        std::string_view line = procStatus.substr(0, end);
        procStatus.remove_prefix(end == std::string_view::npos ? procStatus.size() : end + 1);
        if (!line.starts_with(key)) {
            continue;
        }
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        long pid = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
        return error == std::errc() && pid != 0;
    }
    return false;
}

bool DebuggerAttached() {
    std::ifstream file("/proc/self/status");
    const std::string status{std::istreambuf_iterator<char>(file), {}};
    return TracerAttached(status);
}

// --- TRunProgressBar --------------------------------------------------------------------

TRunProgressBar::TRunProgressBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName("ProgressBar");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TRunProgressBar::Reset(int maximum) {
    maximum_ = std::max(0, maximum);
    value_ = 0;
    failed_ = false;
    update();
}

void TRunProgressBar::SetValue(int value) {
    value = std::clamp(value, 0, maximum_);
    if (value != value_) {
        value_ = value;
        update();
    }
}

void TRunProgressBar::SetFailed(bool failed) {
    if (failed != failed_) {
        failed_ = failed;
        update();
    }
}

QSize TRunProgressBar::sizeHint() const {
    return {200, fontMetrics().height() + 6};
}

void TRunProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    if (maximum_ > 0 && value_ > 0 && inner.width() > 0) {
        const int filled = static_cast<int>(static_cast<qint64>(inner.width()) * value_ / maximum_);
        painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()),
                         QColor::fromRgb(BarColour()));
    }
}

// --- the window's private parts ---------------------------------------------------------

struct TGUITestRunner::TImpl : public TestFramework::ITestListener {
    explicit TImpl(TGUITestRunner& form)
        : Form(form) {}

    TGUITestRunner& Form;
    // Widgets: children of Window, which the form owns as its view.
    QMainWindow* Window = nullptr;
    TTestTreeModel* Model = nullptr;
    QTreeView* Tree = nullptr;
    QSplitter* TreeSplitter = nullptr;
    QSplitter* ResultSplitter = nullptr;
    TRunProgressBar* Progress = nullptr;
    QLabel* TestsCounter = nullptr;
    QLabel* RunCounter = nullptr;
    QLabel* FailuresCounter = nullptr;
    QLabel* ErrorsCounter = nullptr;
    QLabel* ElapsedTime = nullptr;
    QTreeWidget* Failures = nullptr;
    QPlainTextEdit* Message = nullptr;
    std::vector<QAction*> Actions;
    bool FixedFontSet = false;
    // The context of every connection whose slot reaches into this object: deleting it
    // cuts them all at once.
    std::unique_ptr<QObject> Slots = std::make_unique<QObject>();

    TRunnerOptions Options;
    TRunnerSettings Loaded; // the selection in it applies to the tree built later
    std::string SettingsPath;

    // The run in progress (Result non-null while running) and the last one.
    std::unique_ptr<TTestResult> Result;
    bool IsRunning = false;
    bool CloseAfterRun = false;
    std::vector<int> Plan; // leaf nodes the run will execute, in order
    std::size_t Cursor = 0;
    int Current = -1;
    int Done = 0;
    QElapsedTimer Clock;
    qint64 LastPaint = 0;
    std::vector<TFailureRecord> FailureRecords;
    std::size_t FailuresShown = 0;

    QAction* Find(std::string_view name) const {
        for (QAction* action : Actions) {
            if (action->objectName().toStdString() == name) {
                return action;
            }
        }
        return nullptr;
    }

    // Building ------------------------------------------------------------------------

    // Run and Stop get small drawn icons: cheaper at start-up than the style's images.
    static QIcon DrawnIcon(bool run) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (run) {
            painter.setPen(QPen(QColor(0x1F, 0x6F, 0x30), 1));
            painter.setBrush(QColor::fromRgb(PassColour));
            painter.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13.5, 8), QPointF(4, 13.5)}));
        } else {
            painter.setPen(QPen(QColor(0x8A, 0x1F, 0x1C), 1));
            painter.setBrush(QColor::fromRgb(FailColour));
            painter.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
        }
        return QIcon(pixmap);
    }

    QAction* MakeAction(const char* name, const QString& text, const QKeySequence& key) {
        auto* action = new QAction(text, Window);
        action->setObjectName(name);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setToolTip(text + "  (" + key.toString(QKeySequence::NativeText) + ")");
        }
        // Shortcuts work whether or not the menus were ever opened.
        Window->addAction(action);
        Actions.push_back(action);
        return action;
    }

    QAction* MakeOption(const char* name, const QString& text, bool TRunnerOptions::*option) {
        QAction* action = MakeAction(name, text, {});
        action->setCheckable(true);
        QObject::connect(action, &QAction::toggled, Slots.get(),
                         ui::Guarded([this, option](bool on) { Options.*option = on; }));
        return action;
    }

    template <class F> void OnTriggered(QAction* action, F handler) {
        QObject::connect(action, &QAction::triggered, Slots.get(),
                         ui::Guarded([handler](bool) mutable { handler(); }));
    }

    QLabel* MakeCounter(QGridLayout* grid, int column, const QString& caption, const char* name) {
        auto* title = new QLabel(caption);
        title->setForegroundRole(QPalette::PlaceholderText);
        auto* value = new QLabel("0");
        value->setObjectName(name);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        // Plain labels: a selectable one carries a text document of its own, which costs
        // more at start-up than the five counters are worth (the status bar sums a run up).
        grid->addWidget(title, 0, column);
        grid->addWidget(value, 1, column);
        return value;
    }

    void Build() {
        Window = new QMainWindow(nullptr, Qt::Window);
        Window->setObjectName("GUITestRunner");
        Window->resize(900, 680);

        Model = new TTestTreeModel(Window);
        Tree = new QTreeView;
        Tree->setObjectName("TestTree");
        Tree->setModel(Model);
        Tree->setHeaderHidden(true);
        Tree->setUniformRowHeights(true); // lets the view lay out a million rows lazily
        Tree->setSelectionMode(QAbstractItemView::SingleSelection);
        Tree->setAnimated(false);

        // Counters and progress.
        auto* summary = new QWidget;
        auto* summaryLayout = new QVBoxLayout(summary);
        summaryLayout->setContentsMargins(6, 6, 6, 6);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(0);
        TestsCounter = MakeCounter(grid, 0, "Tests", "TestsCounter");
        RunCounter = MakeCounter(grid, 1, "Run", "RunCounter");
        FailuresCounter = MakeCounter(grid, 2, "Failures", "FailuresCounter");
        ErrorsCounter = MakeCounter(grid, 3, "Errors", "ErrorsCounter");
        ElapsedTime = MakeCounter(grid, 4, "Time", "ElapsedTime");
        ElapsedTime->setText(ElapsedText(0));
        grid->setColumnStretch(5, 1);
        Progress = new TRunProgressBar;
        summaryLayout->addWidget(Progress);
        summaryLayout->addLayout(grid);

        Failures = new QTreeWidget;
        Failures->setObjectName("FailureList");
        Failures->setRootIsDecorated(false);
        Failures->setUniformRowHeights(true);
        Failures->setHeaderLabels({"Test", "Exception", "Message", "Place"});
        Failures->header()->setStretchLastSection(true);
        Failures->setColumnWidth(0, 220);
        Failures->setColumnWidth(1, 200);
        Failures->setColumnWidth(2, 260);

        Message = new QPlainTextEdit;
        Message->setObjectName("MessagePane");
        Message->setReadOnly(true);
        // The fixed-pitch font is looked up when the first message shows (ShowFailure),
        // not at start-up: the empty pane shows only its placeholder.
        Message->setPlaceholderText("Select a failure or error to see its full message.");

        ResultSplitter = new QSplitter(Qt::Vertical);
        ResultSplitter->setObjectName("ResultSplitter");
        ResultSplitter->addWidget(Failures);
        ResultSplitter->addWidget(Message);
        ResultSplitter->setChildrenCollapsible(false);

        auto* results = new QWidget;
        auto* resultsLayout = new QVBoxLayout(results);
        resultsLayout->setContentsMargins(0, 0, 0, 0);
        resultsLayout->setSpacing(0);
        resultsLayout->addWidget(summary);
        resultsLayout->addWidget(ResultSplitter, 1);

        TreeSplitter = new QSplitter(Qt::Vertical);
        TreeSplitter->setObjectName("TreeSplitter");
        TreeSplitter->addWidget(Tree);
        TreeSplitter->addWidget(results);
        TreeSplitter->setChildrenCollapsible(false);
        TreeSplitter->setStretchFactor(0, 3);
        TreeSplitter->setStretchFactor(1, 2);
        Window->setCentralWidget(TreeSplitter);

        BuildCommands();
        Window->statusBar()->showMessage("Ready");
    }

    void BuildCommands() {
        using K = QKeySequence;
        QAction* run = MakeAction("RunAction", "&Run", K(Qt::Key_F9));
        run->setIcon(DrawnIcon(true));
        QAction* stop = MakeAction("StopAction", "&Stop", K(Qt::CTRL | Qt::Key_F2));
        stop->setIcon(DrawnIcon(false));
        QAction* exit = MakeAction("ExitAction", "E&xit", K(Qt::CTRL | Qt::Key_Q));
        QAction* selectAll =
            MakeAction("SelectAllAction", "Select &all", K(Qt::CTRL | Qt::ALT | Qt::Key_A));
        QAction* deselectAll =
            MakeAction("DeselectAllAction", "&Deselect all", K(Qt::CTRL | Qt::ALT | Qt::Key_D));
        QAction* selectFailed =
            MakeAction("SelectFailedAction", "Select &failed", K(Qt::CTRL | Qt::ALT | Qt::Key_F));
        QAction* selectCurrent =
            MakeAction("SelectCurrentAction", "&Select current", K(Qt::CTRL | Qt::ALT | Qt::Key_S));
        QAction* deselectCurrent = MakeAction("DeselectCurrentAction", "Deselect c&urrent",
                                              K(Qt::CTRL | Qt::ALT | Qt::Key_U));
        QAction* hideNodes =
            MakeAction("HideTestNodesAction", "&Hide test nodes", K(Qt::CTRL | Qt::Key_Minus));
        QAction* expandAll =
            MakeAction("ExpandAllNodesAction", "&Expand all nodes", K(Qt::CTRL | Qt::Key_Plus));
        QAction* copy = MakeAction("CopyMessageToClipboardAction", "&Copy message to clipboard",
                                   K(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
        QAction* errorBox =
            MakeAction("ErrorBoxVisibleAction", "Show &message pane", K(Qt::CTRL | Qt::Key_E));
        errorBox->setCheckable(true);
        QAction* save =
            MakeAction("SaveConfigurationAction", "&Save configuration", K(Qt::CTRL | Qt::Key_S));
        QAction* restore = MakeAction("RestoreSavedAction", "&Restore saved configuration",
                                      K(Qt::CTRL | Qt::Key_R));
        QAction* autoSave =
            MakeOption("AutoSaveAction", "&Auto-save configuration", &TRunnerOptions::AutoSave);
        QAction* registry = MakeOption("UseRegistryAction", "Use the &native settings store",
                                       &TRunnerOptions::UseRegistry);
        QAction* hideOnOpen = MakeOption("HideTestNodesOnOpenAction", "&Hide test nodes on open",
                                         &TRunnerOptions::HideTestNodesOnOpen);
        QAction* showTested = MakeOption("ShowTestedNodeAction", "Show &tested node",
                                         &TRunnerOptions::ShowTestedNode);
        QAction* breakOn = MakeOption("BreakOnFailuresAction", "&Break on failures",
                                      &TRunnerOptions::BreakOnFailures);

        OnTriggered(run, [this] { Form.RunSelected(); });
        OnTriggered(stop, [this] { Form.StopRun(); });
        OnTriggered(exit, [this] { Form.Close(); });
        OnTriggered(selectAll, [this] { Model->SetAllChecked(true); });
        OnTriggered(deselectAll, [this] { Model->SetAllChecked(false); });
        OnTriggered(selectFailed, [this] { SelectFailed(); });
        OnTriggered(selectCurrent, [this] { CheckCurrent(true); });
        OnTriggered(deselectCurrent, [this] { CheckCurrent(false); });
        OnTriggered(hideNodes, [this] { HideTestNodes(); });
        OnTriggered(expandAll, [this] { Tree->expandAll(); });
        OnTriggered(copy,
                    [this] { QGuiApplication::clipboard()->setText(Message->toPlainText()); });
        QObject::connect(errorBox, &QAction::toggled, Slots.get(), ui::Guarded([this](bool on) {
                             Options.ErrorBoxVisible = on;
                             Message->setVisible(on);
                         }));
        OnTriggered(save, [this] { Form.SaveConfiguration(); });
        OnTriggered(restore, [this] { Form.RestoreSaved(); });

        QMenuBar* bar = Window->menuBar();
        QMenu* file = bar->addMenu("&File");
        file->addActions({save, restore});
        file->addSeparator();
        file->addAction(exit);
        QMenu* edit = bar->addMenu("&Edit");
        edit->addAction(copy);
        QMenu* tests = bar->addMenu("&Tests");
        tests->addActions({selectAll, deselectAll, selectFailed});
        tests->addSeparator();
        tests->addActions({selectCurrent, deselectCurrent});
        QMenu* view = bar->addMenu("&View");
        view->addActions({expandAll, hideNodes});
        view->addSeparator();
        view->addAction(errorBox);
        QMenu* actions = bar->addMenu("&Run");
        actions->addActions({run, stop});
        QMenu* options = bar->addMenu("&Options");
        options->addActions({autoSave, registry});
        options->addSeparator();
        options->addActions({hideOnOpen, showTested, breakOn});

        QToolBar* toolBar = Window->addToolBar("Main");
        toolBar->setObjectName("MainToolBar");
        toolBar->setMovable(false);
        toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolBar->addActions({run, stop});
        toolBar->addSeparator();
        toolBar->addActions({selectAll, deselectAll, selectFailed});
        toolBar->addSeparator();
        toolBar->addActions({expandAll, hideNodes});
        toolBar->addSeparator();
        toolBar->addAction(copy);

        // The context menu of the tree offers what applies to a node.
        Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        Tree->addActions({selectCurrent, deselectCurrent, selectAll, deselectAll, selectFailed});

        QObject::connect(
            Failures, &QTreeWidget::currentItemChanged, Slots.get(),
            ui::Guarded([this](QTreeWidgetItem* item, QTreeWidgetItem*) { ShowFailure(item); }));
        QObject::connect(
            Tree->selectionModel(), &QItemSelectionModel::currentChanged, Slots.get(),
            ui::Guarded([this](const QModelIndex&, const QModelIndex&) { UpdateActions(); }));
        QObject::connect(Model, &QAbstractItemModel::modelReset, Slots.get(),
                         ui::Guarded([this](auto&&...) { UpdateActions(); }));
    }

    // Commands ------------------------------------------------------------------------

    void UpdateActions() {
        const bool idle = !IsRunning;
        const bool haveTests = Model->NodeCount() > 0;
        for (QAction* action : Actions) {
            action->setEnabled(idle);
        }
        Find("StopAction")->setEnabled(IsRunning);
        Find("RunAction")->setEnabled(idle && haveTests);
        for (const char* name : {"SelectAllAction", "DeselectAllAction", "HideTestNodesAction",
                                 "ExpandAllNodesAction"}) {
            Find(name)->setEnabled(idle && haveTests);
        }
        const bool haveCurrent = Tree->currentIndex().isValid();
        Find("SelectCurrentAction")->setEnabled(idle && haveCurrent);
        Find("DeselectCurrentAction")->setEnabled(idle && haveCurrent);
        Find("SelectFailedAction")->setEnabled(idle && !FailureRecords.empty());
        Find("CopyMessageToClipboardAction")->setEnabled(idle && Failures->currentItem());
    }

    void SetOptionActions() {
        const TRunnerOptions options = Options; // each toggle writes back into Options
        for (const TOptionField& field : OptionFields) {
            Find(field.Action)->setChecked(options.*field.Member);
        }
        Options = options;
        Message->setVisible(options.ErrorBoxVisible);
    }

    void SelectFailed() {
        Model->SetAllChecked(false);
        for (const TFailureRecord& record : FailureRecords) {
            for (int node = record.Node; node >= 0; node = Model->ParentOf(node)) {
                Model->SetChecked(node, true);
            }
        }
    }

    // The current node and everything below it; selecting also selects the suites above,
    // so that the node will run.
    void CheckCurrent(bool checked) {
        const int current = TTestTreeModel::NodeOf(Tree->currentIndex());
        if (current < 0) {
            return;
        }
        std::vector<int> pending{current};
        while (!pending.empty()) {
            const int node = pending.back();
            pending.pop_back();
            Model->SetChecked(node, checked);
            for (int i = 0; i < Model->ChildCount(node); ++i) {
                pending.push_back(Model->FirstChild(node) + i);
            }
        }
        if (checked) {
            for (int node = Model->ParentOf(current); node >= 0; node = Model->ParentOf(node)) {
                Model->SetChecked(node, true);
            }
        }
    }

    // Shows the suites and hides the tests: a suite is expanded only when it holds suites.
    void HideTestNodes() {
        Tree->collapseAll();
        for (int node = 0; node < Model->NodeCount(); ++node) {
            const int first = Model->FirstChild(node);
            const int count = Model->ChildCount(node);
            bool holdsSuites = false;
            for (int i = 0; i < count && !holdsSuites; ++i) {
                holdsSuites = !Model->IsLeaf(first + i);
            }
            if (holdsSuites) {
                Tree->expand(Model->IndexOf(node));
            }
        }
    }

    void ShowFailure(QTreeWidgetItem* item) {
        UpdateActions();
        if (!item) {
            Message->clear();
            return;
        }
        const auto index = item->data(0, Qt::UserRole).toULongLong();
        if (index >= FailureRecords.size()) {
            return;
        }
        const TFailureRecord& record = FailureRecords[index];
        const TTestFailure& failure = record.Failure;
        QString text = FromStd(record.Node >= 0 ? Model->Path(record.Node) : failure.TestName);
        text += '\n';
        text += failure.Kind == TFailureKind::Failure ? "Failure: " : "Error: ";
        text += FromStd(failure.ExceptionClass);
        text += '\n';
        if (failure.HasLocation()) {
            text += "At: " + FromStd(failure.LocationText()) + '\n';
        }
        text += '\n';
        text += FromStd(failure.Message);
        if (!FixedFontSet) {
            Message->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            FixedFontSet = true;
        }
        Message->setPlainText(text);
        if (record.Node >= 0 && Tree->model()) {
            const QModelIndex node = Model->IndexOf(record.Node);
            Tree->scrollTo(node);
            Tree->setCurrentIndex(node);
        }
    }

    // Running -------------------------------------------------------------------------

    void Run() {
        const ITestPtr root = Model->Root();
        if (IsRunning || !root) {
            return;
        }
        // The check boxes decide what runs: the framework skips disabled tests and
        // everything under a disabled suite.
        const int count = Model->NodeCount();
        for (int node = 0; node < count; ++node) {
            Model->Test(node).SetEnabled(Model->Checked(node));
        }
        Plan.clear();
        std::vector<int> pending{0};
        while (!pending.empty()) {
            const int node = pending.back();
            pending.pop_back();
            if (!Model->Test(node).Enabled()) {
                continue;
            }
            if (Model->IsLeaf(node)) {
                Plan.push_back(node);
            }
            for (int i = Model->ChildCount(node) - 1; i >= 0; --i) {
                pending.push_back(Model->FirstChild(node) + i);
            }
        }

        Model->ResetStatuses();
        Failures->clear();
        Message->clear();
        FailureRecords.clear();
        FailuresShown = 0;
        Result = std::make_unique<TTestResult>();
        Result->AddListener(this);
        Cursor = 0;
        Current = -1;
        Done = 0;
        Progress->Reset(static_cast<int>(Plan.size()));
        IsRunning = true;
        CloseAfterRun = false;
        Model->SetReadOnly(true);
        UpdateActions();
        Window->statusBar()->showMessage("Running...");
        Clock.start();
        LastPaint = 0;
        // Whatever leaves the run, the window goes back to idle.
        struct TEnd {
            TImpl& impl;
            ~TEnd() { impl.FinishRun(); }
        } end{*this};
        // A test that shows a form modally runs a nested loop, which paints this window:
        // bring it up to date first, so the user sees where the run stands.
        if (ui::Application) {
            ui::Application->SetOnModalBegin([this] { Repaint(false); });
        }
        Repaint();
        root->Run(*Result);
    }

    void FinishRun() {
        IsRunning = false;
        if (ui::Application) {
            ui::Application->SetOnModalBegin(nullptr);
        }
        Result->RemoveListener(this);
        Model->SetReadOnly(false);
        // Suites take the worst outcome below them.
        for (int node = Model->NodeCount() - 1; node >= 0; --node) {
            if (Model->IsLeaf(node)) {
                if (Model->Status(node) == TTestStatus::Running) {
                    Model->SetStatusQuietly(node, TTestStatus::NotRun);
                }
                continue;
            }
            TTestStatus worst = TTestStatus::NotRun;
            for (int i = 0; i < Model->ChildCount(node); ++i) {
                const TTestStatus child = Model->Status(Model->FirstChild(node) + i);
                if (child != TTestStatus::Running) {
                    worst = std::max(worst, child);
                }
            }
            Model->SetStatusQuietly(node, worst);
        }
        Current = -1;
        Repaint(false);
        UpdateActions();
        QString summary = Result->WasStopped() ? "Stopped" : "Finished";
        const auto counted = [](int count, const char* one, const char* many) {
            return QString("%1 %2").arg(count).arg(count == 1 ? one : many);
        };
        summary += QString(": %1 run, %2, %3 in %4")
                       .arg(Result->RunCount())
                       .arg(counted(Result->FailureCount(), "failure", "failures"))
                       .arg(counted(Result->ErrorCount(), "error", "errors"))
                       .arg(ElapsedText(Clock.elapsed()));
        Window->statusBar()->showMessage(summary);
        if (Failures->topLevelItemCount() > 0 && !Failures->currentItem()) {
            Failures->setCurrentItem(Failures->topLevelItem(0));
        }
    }

    // Brings the window up to date; between tests it also lets Qt handle its events
    // (paint, input: the Stop command, a close request), but never the application
    // object's posted requests.
    void Repaint(bool handleEvents = true) {
        Model->FlushChanges();
        if (Result) {
            RunCounter->setText(QString::number(Result->RunCount()));
            FailuresCounter->setText(QString::number(Result->FailureCount()));
            ErrorsCounter->setText(QString::number(Result->ErrorCount()));
            Progress->SetValue(Done);
            Progress->SetFailed(!Result->WasSuccessful());
        }
        ElapsedTime->setText(ElapsedText(Clock.isValid() ? Clock.elapsed() : 0));
        AddPendingFailures();
        if (Options.ShowTestedNode && Current >= 0) {
            Tree->scrollTo(Model->IndexOf(Current));
        }
        LastPaint = Clock.elapsed();
        if (handleEvents) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // A close request during the run ends the run; the window closes after it.
            if (Form.ModalResult() != ui::mrNone ||
                (ui::Application && ui::Application->Terminated())) {
                Result->Stop();
            }
        }
    }

    void AddPendingFailures() {
        QList<QTreeWidgetItem*> items;
        for (; FailuresShown < FailureRecords.size(); ++FailuresShown) {
            const TTestFailure& failure = FailureRecords[FailuresShown].Failure;
            auto* item = new QTreeWidgetItem(QStringList{
                FromStd(failure.TestName), FromStd(failure.ExceptionClass),
                FromStd(failure.Message).simplified(), FromStd(failure.LocationText())});
            item->setIcon(0, TTestTreeModel::StatusIcon(failure.Kind == TFailureKind::Failure
                                                            ? TTestStatus::Failed
                                                            : TTestStatus::Error));
            item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(FailuresShown));
            items.push_back(item);
        }
        if (!items.empty()) {
            Failures->addTopLevelItems(items);
        }
    }

    void MaybeRepaint() {
        if (Clock.elapsed() - LastPaint >= RepaintIntervalMs) {
            Repaint();
        }
    }

    void Escalate(int node, TTestStatus status) {
        for (; node >= 0 && Model->Status(node) < status; node = Model->ParentOf(node)) {
            Model->SetStatusQuietly(node, status);
        }
    }

    void Record(const TTestFailure& failure, TTestStatus status) {
        FailureRecords.push_back({failure, Current});
        if (Current >= 0) {
            Escalate(Current, status);
        }
        if (Options.BreakOnFailures && DebuggerAttached()) {
            std::raise(SIGTRAP);
        }
    }

    // ITestListener ---------------------------------------------------------------------

    void StartTest(const ITest& test) override {
        // The run follows the plan; a test outside it (added during the run) has no node.
        std::size_t at = Cursor;
        while (at < Plan.size() && &Model->Test(Plan[at]) != &test) {
            ++at;
        }
        Current = at < Plan.size() ? Plan[at] : -1;
        if (Current >= 0) {
            Cursor = at + 1;
            Escalate(Current, TTestStatus::Running);
        }
        MaybeRepaint();
    }
    void AddSuccess(const ITest&) override {
        if (Current >= 0 && Model->Status(Current) == TTestStatus::Running) {
            Model->SetStatusQuietly(Current, TTestStatus::Passed);
        }
    }
    void AddFailure(const TTestFailure& failure) override { Record(failure, TTestStatus::Failed); }
    void AddError(const TTestFailure& error) override { Record(error, TTestStatus::Error); }
    void EndTest(const ITest&) override {
        if (Current >= 0 && Model->Status(Current) == TTestStatus::Running) {
            Model->SetStatusQuietly(Current, TTestStatus::Passed);
        }
        ++Done;
        // A close request made by a test itself is seen at once, not at the next repaint.
        if (Form.ModalResult() != ui::mrNone ||
            (ui::Application && ui::Application->Terminated())) {
            Result->Stop();
        }
        MaybeRepaint();
    }

    // Settings --------------------------------------------------------------------------

    QWidget* View() const { return Form.HandleAllocated() ? Form.View() : nullptr; }

    void ApplyPlacement(const std::optional<TPlacement>& saved) {
        QRect rect;
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QRect area = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
        if (saved) {
            rect = QRect(saved->Left, saved->Top, saved->Width, saved->Height);
        } else {
            // The default: a comfortable size for the screen's density, centred.
            const double scale = primary ? primary->logicalDotsPerInchY() / 96.0 : 1.0;
            rect = QRect(0, 0, static_cast<int>(900 * scale), static_cast<int>(680 * scale));
            rect.moveCenter(area.center());
        }
        // A window that lies off every screen (a monitor removed since) comes back on
        // the primary one: it must show at least a good piece of its top edge.
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect visible = screen->availableGeometry().intersected(
                QRect(rect.left(), rect.top(), rect.width(), 40));
            onScreen = onScreen || (visible.width() >= 100 && visible.height() >= 20);
        }
        if (!onScreen || rect.width() > area.width() || rect.height() > area.height()) {
            rect.setWidth(std::min(rect.width(), area.width()));
            rect.setHeight(std::min(rect.height(), area.height()));
            if (!onScreen) {
                rect.moveCenter(area.center());
            }
            rect.moveTopLeft(
                QPoint(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1),
                       std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1)));
        }
        Form.SetBounds(rect.left(), rect.top(), rect.width(), rect.height());
        if (QWidget* view = View()) {
            view->setWindowState(saved && saved->Maximized ? Qt::WindowMaximized
                                                           : Qt::WindowNoState);
        }
    }

    static void ApplySizes(QSplitter* splitter, const std::vector<int>& sizes) {
        if (static_cast<int>(sizes.size()) != splitter->count()) {
            return;
        }
        QList<int> list(sizes.begin(), sizes.end());
        if (std::accumulate(sizes.begin(), sizes.end(), 0LL) > 0) {
            splitter->setSizes(list);
        }
    }

    void ApplySelection(const TRunnerSettings& settings) {
        if (Model->NodeCount() == 0) {
            return;
        }
        if (settings.Selection.empty()) {
            for (int node = 0; node < Model->NodeCount(); ++node) {
                Model->SetChecked(node, Model->DefaultChecked(node));
            }
            return;
        }
        // Entries for nodes that no longer exist are ignored.
        const std::vector<std::string> paths = Model->Paths();
        for (int node = 0; node < Model->NodeCount(); ++node) {
            const auto found = settings.Selection.find(paths[node]);
            Model->SetChecked(node, found != settings.Selection.end()
                                        ? found->second
                                        : Model->DefaultChecked(node));
        }
    }
};

// --- TGUITestRunner ---------------------------------------------------------------------

TGUITestRunner::TGUITestRunner(ui::TComponent* owner)
    : TForm(owner)
    , impl_(std::make_unique<TImpl>(*this)) {
    SetName("GUITestRunner");
    SetCaption(ui::Application ? ui::Application->Title() : std::string("DUnit"));
    HandleNeeded();
    impl_->SettingsPath = SettingsFilePath();
    ApplySettings(LoadSettings(impl_->SettingsPath).Settings);
    impl_->UpdateActions();
}

TGUITestRunner::~TGUITestRunner() {
    if (impl_->Options.AutoSave) {
        try {
            const std::string why =
                GUITestRunner::SaveSettings(impl_->SettingsPath, CurrentSettings());
            if (!why.empty()) {
                // The window is going: there is nowhere else to say it.
                qWarning("%s", why.c_str());
            }
        } catch (...) {
            ui::HandleEventException(std::current_exception());
        }
    }
    // No slot may run while the widgets are torn down (a list losing its current item
    // emits a signal, say): cut them, then free the widgets while impl_ still exists.
    impl_->Slots.reset();
    DestroyHandle();
}

QWidget* TGUITestRunner::CreateWidget(QWidget*) {
    impl_->Build();
    return impl_->Window;
}

void TGUITestRunner::SetSuite(ITestPtr test) {
    TImpl& d = *impl_;
    std::function<std::optional<bool>(const std::string&)> saved;
    if (!d.Loaded.Selection.empty()) {
        saved = [&d](const std::string& path) -> std::optional<bool> {
            const auto found = d.Loaded.Selection.find(path);
            return found == d.Loaded.Selection.end() ? std::nullopt
                                                     : std::optional<bool>(found->second);
        };
    }
    d.Model->SetRoot(std::move(test), saved);
    d.FailureRecords.clear();
    d.FailuresShown = 0;
    d.Failures->clear();
    d.Message->clear();
    d.Result.reset();
    d.Progress->Reset(0);
    d.TestsCounter->setText(
        QString::number(d.Model->Root() ? d.Model->Root()->CountTestCases() : 0));
    for (QLabel* label : {d.RunCounter, d.FailuresCounter, d.ErrorsCounter}) {
        label->setText("0");
    }
    if (d.Model->NodeCount() > 0) {
        if (d.Options.HideTestNodesOnOpen) {
            d.HideTestNodes();
        } else {
            d.Tree->expandAll();
        }
        d.Tree->setCurrentIndex(d.Model->IndexOf(0));
    }
    d.UpdateActions();
}

const ITestPtr& TGUITestRunner::Suite() const {
    return impl_->Model->Root();
}

void TGUITestRunner::RunSelected() {
    impl_->Run();
    if (impl_->CloseAfterRun) {
        impl_->CloseAfterRun = false;
        Close();
    }
}

bool TGUITestRunner::CloseQuery() {
    if (impl_->IsRunning) {
        impl_->CloseAfterRun = true;
        StopRun();
        return false;
    }
    return TForm::CloseQuery();
}

void TGUITestRunner::StopRun() {
    if (impl_->IsRunning && impl_->Result) {
        impl_->Result->Stop();
        impl_->Window->statusBar()->showMessage("Stopping after the current test...");
    }
}

bool TGUITestRunner::Running() const {
    return impl_->IsRunning;
}

const TTestResult* TGUITestRunner::LastResult() const {
    return impl_->Result.get();
}

TRunnerSettings TGUITestRunner::CurrentSettings() const {
    const TImpl& d = *impl_;
    TRunnerSettings settings;
    if (QWidget* view = d.View()) {
        const bool maximized = view->isMaximized();
        const QRect rect = maximized ? view->normalGeometry() : view->geometry();
        settings.Placement =
            TPlacement{rect.left(), rect.top(), rect.width(), rect.height(), maximized};
    }
    const QList<int> tree = d.TreeSplitter->sizes();
    const QList<int> result = d.ResultSplitter->sizes();
    settings.TreeSplitter.assign(tree.begin(), tree.end());
    settings.ResultSplitter.assign(result.begin(), result.end());
    // A hidden pane reports 0: keep the size it had when shown.
    if (!d.Options.ErrorBoxVisible && d.Loaded.ResultSplitter.size() == 2) {
        settings.ResultSplitter = d.Loaded.ResultSplitter;
    }
    settings.Options = d.Options;
    // Only what differs from the default, so a large suite keeps a small file.
    for (int node = 0; node < d.Model->NodeCount(); ++node) {
        if (d.Model->Checked(node) != d.Model->DefaultChecked(node)) {
            settings.Selection.emplace(d.Model->Path(node), d.Model->Checked(node));
        }
    }
    return settings;
}

void TGUITestRunner::ApplySettings(const TRunnerSettings& settings) {
    TImpl& d = *impl_;
    d.Loaded = settings;
    d.Options = settings.Options;
    d.SetOptionActions();
    d.ApplyPlacement(settings.Placement);
    TImpl::ApplySizes(d.TreeSplitter, settings.TreeSplitter);
    TImpl::ApplySizes(d.ResultSplitter, settings.ResultSplitter);
    d.ApplySelection(settings);
}

const TRunnerOptions& TGUITestRunner::Options() const {
    return impl_->Options;
}

bool TGUITestRunner::SaveConfiguration() {
    const std::string why = GUITestRunner::SaveSettings(impl_->SettingsPath, CurrentSettings());
    if (!why.empty()) {
        impl_->Window->statusBar()->showMessage(FromStd(why));
        return false;
    }
    impl_->Window->statusBar()->showMessage("Configuration saved", 5000);
    return true;
}

void TGUITestRunner::RestoreSaved() {
    ApplySettings(LoadSettings(impl_->SettingsPath).Settings);
    impl_->Window->statusBar()->showMessage("Configuration restored", 5000);
}

QMainWindow* TGUITestRunner::Window() const {
    return impl_->Window;
}

QAction* TGUITestRunner::Action(std::string_view objectName) const {
    return impl_->Find(objectName);
}

TTestTreeModel& TGUITestRunner::Model() const {
    return *impl_->Model;
}

QTreeView* TGUITestRunner::TestTree() const {
    return impl_->Tree;
}

QTreeWidget* TGUITestRunner::FailureList() const {
    return impl_->Failures;
}

QPlainTextEdit* TGUITestRunner::MessagePane() const {
    return impl_->Message;
}

TRunProgressBar* TGUITestRunner::ProgressBar() const {
    return impl_->Progress;
}

QLabel* TGUITestRunner::Counter(std::string_view objectName) const {
    return impl_->Window->findChild<QLabel*>(
        QString::fromUtf8(objectName.data(), static_cast<int>(objectName.size())));
}

QString TGUITestRunner::StatusMessage() const {
    return impl_->Window->statusBar()->currentMessage();
}

// --- the runner entry -------------------------------------------------------------------

void RunTest(ITestPtr test) {
    if (!ui::Application) {
        throw sys::EInvalidOperation("The test runner needs the application object");
    }
    ui::Application->SetTitle("DUnit");
    // Outside the protection below: when creating fails there is nothing to free.
    std::unique_ptr<TGUITestRunner> form(ui::Application->CreateForm<TGUITestRunner>());
    form->SetSuite(std::move(test));
    form->ShowModal();
}

void RunRegisteredTests() {
    RunTest(TestFramework::RegisteredTests());
}

} // namespace GUITestRunner
