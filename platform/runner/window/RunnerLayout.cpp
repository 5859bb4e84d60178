#include "platform/runner/window/RunnerLayout.h"

#include "platform/runner/tree/TestTreeView.h"
#include "platform/runner/widgets/CounterLabel.h"
#include "platform/runner/widgets/PlainHeader.h"
#include "platform/runner/widgets/RunnerAccessibility.h"
#include "platform/runner/widgets/StatusLamps.h"
#include "platform/runner/widgets/StatusLine.h"
#include "platform/runner/window/FrameFit.h"
#include "platform/system/MulDiv.h"

#include <QChildEvent>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace GUITestRunner {

namespace {

// A size drawn for 96 pixels per inch, at `pixelsPerInch` (96 when unknown).
int ScaledFrom96(int pixels, int pixelsPerInch) {
    return sys::MulDiv(pixels, pixelsPerInch > 0 ? pixelsPerInch : 96, 96);
}

QLabel* MakeCounter(QGridLayout& grid, int column, const QString& caption, const char* name) {
    auto* title = new QLabel(caption);
    title->setForegroundRole(QPalette::PlaceholderText);
    // One labelled value to a screen reader ("Tests: 8"), the caption its buddy.
    auto* value = new TCounterLabel(*title);
    value->setText("0");
    value->setObjectName(name);
    // The values stand out by their colour, the captions being greyed: in bold they would
    // load a bold face at start-up for five short numbers.
    // Plain labels: a selectable one carries a text document of its own, which costs more
    // at start-up than the five counters are worth (the status line sums a run up).
    grid.addWidget(title, 0, column);
    grid.addWidget(value, 1, column);
    return value;
}

QTreeView* MakeTree(TTestTreeModel& model, int pixelsPerInch) {
    InstallRunnerAccessibility(); // before a screen reader first asks for the tree
    auto* tree = new TTestTreeView;
    tree->setObjectName("TestTree");
    tree->setAccessibleName("Tests");
    tree->setAccessibleDescription("The tests and their suites: Space ticks or unticks the "
                                   "current one for the next run; each says its outcome");
    tree->setHeader(new TPlainHeader(tree));
    tree->setModel(&model);
    tree->setUniformRowHeights(true); // lets the view lay out a million rows lazily
    // The name takes the room; the time keeps a fixed width (sizing it to its contents
    // would measure every row). Rows start in suite order, with no sort indicator; a click
    // on Test sorts by name (A to Z, then Z to A), on Time slowest first.
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TTestTreeModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(TTestTreeModel::DurationColumn, QHeaderView::Interactive);
    header->resizeSection(TTestTreeModel::DurationColumn,
                          sys::MulDiv(DurationColumnWidth, pixelsPerInch, 96));
    header->setSortIndicator(TTestTreeModel::SuiteOrder, Qt::AscendingOrder);
    tree->setSortingEnabled(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setAnimated(false);
    tree->setIconSize(IconSizeAt(pixelsPerInch));
    return tree;
}

// The filter field's clear button costs the style's icon lookup (an icon theme, an image
// plugin: milliseconds and megabytes at start-up) for a button shown only once there is
// text: it is added when the field first takes the focus or text.
class TClearButtonOnDemand : public QObject {
public:
    explicit TClearButtonOnDemand(QLineEdit& field)
        : QObject(&field)
        , field_(field) {
        field.installEventFilter(this);
        connect(&field, &QLineEdit::textChanged, this, [this] { Enable(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            Enable();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Enable() {
        field_.setClearButtonEnabled(true);
        // Qt's button has no text: named here, for a screen reader and a tooltip.
        for (QAction* action : field_.actions()) {
            if (action->objectName() == QLatin1String("_q_qlineeditclearaction")) {
                action->setText("Clear filter");
                action->setToolTip("Clear filter (Esc)");
            }
        }
        for (QToolButton* button : field_.findChildren<QToolButton*>()) {
            button->setAccessibleName("Clear filter");
        }
        deleteLater();
    }
    QLineEdit& field_;
};

// The height of a row of a view whose rows show text beside an icon at this density.
int RowHeight(const QWidget& view, int pixelsPerInch) {
    return std::max(view.fontMetrics().height(), IconSizeAt(pixelsPerInch).height()) +
           ScaledFrom96(2, pixelsPerInch);
}

// A view's smallest height that shows `rows` rows under its header (and a horizontal scroll
// bar, when it may have one): the views' own minimum is the scroll bars' and shows two rows
// of the tree at 192 ppi, while the results take more than the screen leaves.
int ViewHeightFor(const QTreeView& view, int rows, bool scrollBar, int pixelsPerInch) {
    return view.header()->sizeHint().height() + rows * RowHeight(view, pixelsPerInch) +
           2 * view.frameWidth() +
           (scrollBar ? view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view) : 0);
}

// The results' splitter gives the message pane a minimum of two lines, also to the text
// field that takes the stand-in's place on first use.
class TResultSplitter : public QSplitter {
public:
    TResultSplitter(const QWidget& list, int pixelsPerInch)
        : QSplitter(Qt::Vertical)
        , list_(list)
        , ppi_(pixelsPerInch) {}

protected:
    void childEvent(QChildEvent* event) override {
        QSplitter::childEvent(event);
        if (!event->added() || !event->child()->isWidgetType() || event->child() == &list_ ||
            qobject_cast<QSplitterHandle*>(event->child())) {
            return;
        }
        auto* pane = static_cast<QWidget*>(event->child());
        pane->setMinimumHeight(2 * pane->fontMetrics().lineSpacing() + ScaledFrom96(6, ppi_));
    }

private:
    const QWidget& list_;
    int ppi_;
};

QWidget* MakeTreePane(TRunnerLayout& layout, TTestTreeModel& model, int pixelsPerInch) {
    layout.Filter = new QLineEdit;
    layout.Filter->setObjectName("FilterField");
    layout.Filter->setPlaceholderText("Filter tests by name or path (Ctrl+F)");
    layout.Filter->setAccessibleName("Filter tests");
    layout.Filter->setAccessibleDescription(
        "Shows only the tests whose name or path contains the text; Esc clears it");
    new TClearButtonOnDemand(*layout.Filter);
    layout.Tree = MakeTree(model, pixelsPerInch);
    // Several rows of tests however small the window, at any density.
    layout.Tree->setMinimumHeight(
        ViewHeightFor(*layout.Tree, MinimumTreeRows, false, pixelsPerInch));
    auto* pane = new QWidget;
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(sys::MulDiv(2, pixelsPerInch, 96));
    paneLayout->addWidget(layout.Filter);
    paneLayout->addWidget(layout.Tree, 1);
    return pane;
}

QWidget* MakeSummary(TRunnerLayout& layout, int pixelsPerInch) {
    const auto scaled = [pixelsPerInch](int pixels) {
        return ScaledFrom96(pixels, pixelsPerInch);
    };
    auto* summary = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(scaled(6), scaled(4), scaled(6), scaled(2));
    summaryLayout->setSpacing(scaled(2));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(scaled(24));
    grid->setVerticalSpacing(0);
    layout.TestsCounter = MakeCounter(*grid, 0, "Tests", "TestsCounter");
    layout.RunCounter = MakeCounter(*grid, 1, "Run", "RunCounter");
    layout.FailuresCounter = MakeCounter(*grid, 2, "Failures", "FailuresCounter");
    layout.ErrorsCounter = MakeCounter(*grid, 3, "Errors", "ErrorsCounter");
    layout.ElapsedTime = MakeCounter(*grid, 4, "Time", "ElapsedTime");
    layout.ElapsedTime->setText(ElapsedText(0));
    grid->setColumnStretch(5, 1);
    layout.Progress = new TRunProgressBar;
    summaryLayout->addWidget(layout.Progress);
    summaryLayout->addLayout(grid);
    return summary;
}

} // namespace

void FitFileDialog(QFileDialog& dialog, int pixelsPerInch) {
    FitFileDialog(dialog, pixelsPerInch, AvailableAreaOf(&dialog));
}

void FitFileDialog(QFileDialog& dialog, int pixelsPerInch, const TScreenArea& area) {
    const auto scaled = [pixelsPerInch](int pixels) {
        return ScaledFrom96(pixels, pixelsPerInch);
    };
    // Qt's own dialog is laid out in pixels for 96 ppi (its high-DPI scaling is off here);
    // a desktop's dialog has no such view and sizes itself. Wider columns a user left
    // are kept.
    auto* view = dialog.findChild<QTreeView*>("treeView");
    if (!view) {
        return;
    }
    // No larger than its screen leaves, with the frame the window manager adds.
    const QSize wanted(std::max(dialog.width(), scaled(FileDialogWidth)),
                       std::max(dialog.height(), scaled(FileDialogHeight)));
    dialog.resize(FittedSize(wanted, ExpectedFrame(pixelsPerInch), area));
    KeepFrameInArea(dialog);
    QHeaderView* header = view->header();
    for (int column = 0; column < header->count() && column < int(std::size(FileDialogColumns));
         ++column) {
        header->resizeSection(
            column, std::max(header->sectionSize(column), scaled(FileDialogColumns[column])));
    }
}

QString ElapsedText(qint64 ms) {
    return QString("%1:%2:%3.%4")
        .arg(ms / 3'600'000)
        .arg(ms / 60'000 % 60, 2, 10, QChar('0'))
        .arg(ms / 1000 % 60, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

TRunnerLayout BuildRunnerLayout(QMainWindow& window, TTestTreeModel& model, TFailureView& failures,
                                int pixelsPerInch) {
    if (pixelsPerInch <= 0) {
        pixelsPerInch = 96;
    }
    TRunnerLayout layout;
    window.setObjectName("GUITestRunner");
    window.resize(sys::MulDiv(DefaultWidth, pixelsPerInch, 96),
                  sys::MulDiv(DefaultHeight, pixelsPerInch, 96));

    layout.ResultSplitter = new TResultSplitter(*failures.List(), pixelsPerInch);
    layout.ResultSplitter->setObjectName("ResultSplitter");
    // A row of failures, and its horizontal scroll bar.
    failures.List()->setMinimumHeight(ViewHeightFor(*failures.List(), 1, true, pixelsPerInch));
    layout.ResultSplitter->addWidget(failures.List());
    layout.ResultSplitter->addWidget(failures.PaneWidget());
    layout.ResultSplitter->setChildrenCollapsible(false);

    auto* results = new QWidget;
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    resultsLayout->addWidget(MakeSummary(layout, pixelsPerInch));
    resultsLayout->addWidget(layout.ResultSplitter, 1);

    layout.TreeSplitter = new QSplitter(Qt::Vertical);
    layout.TreeSplitter->setObjectName("TreeSplitter");
    layout.TreeSplitter->addWidget(MakeTreePane(layout, model, pixelsPerInch));
    layout.TreeSplitter->addWidget(results);
    layout.TreeSplitter->setChildrenCollapsible(false);
    layout.TreeSplitter->setStretchFactor(0, 3);
    layout.TreeSplitter->setStretchFactor(1, 2);
    // Three fifths for the tree and pictures from the start, at any size the window gets:
    // left to the parts' size hints, a window fitted to a small screen gave the tree its
    // minimum and the message pane the rest.
    layout.TreeSplitter->setSizes({ScaledFrom96(3 * DefaultHeight / 5, pixelsPerInch),
                                   ScaledFrom96(2 * DefaultHeight / 5, pixelsPerInch)});
    window.setCentralWidget(layout.TreeSplitter);

    layout.Status = new TStatusLine("Ready");
    layout.Status->setObjectName("StatusLine");
    layout.Status->setAccessibleDescription("The window's status");
    window.statusBar()->addPermanentWidget(layout.Status, 1);
    layout.SelectionCount = new QLabel;
    layout.SelectionCount->setObjectName("SelectionCount");
    layout.SelectionCount->setAccessibleDescription("The tests the next run executes");
    window.statusBar()->addPermanentWidget(layout.SelectionCount);
    return layout;
}

} // namespace GUITestRunner
