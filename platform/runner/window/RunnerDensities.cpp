// The runner window's run at several densities: Run › Run at all densities starts the
// console program in the background and the window follows its stream; Options ›
// Densities… chooses the densities; a plain run goes back to the one-density view.

#include "platform/runner/window/RunnerLayout.h"
#include "platform/runner/window/RunnerWindowParts.h"
#include "platform/runner/window/WindowForms.h"

#include "platform/console/DensityJUnit.h"
#include "platform/console/DensityList.h"
#include "platform/console/TestFilter.h"
#include "platform/report/HtmlReport.h"
#include "platform/runner/widgets/CounterLabel.h"

#include "platform/system/MulDiv.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

namespace GUITestRunner {

namespace {

// The name column's narrowest width at 96 pixels per inch while density columns show.
constexpr int MinNameWidth = 180;

// The most tests named one by one on the console program's command line when all are run.
constexpr std::size_t MaxNamedTests = 10000;

// "96, 120, 144 and 192 ppi": the window's one word for a density.
QString DensitiesText(const std::vector<int>& densities) {
    QStringList numbers;
    for (int density : densities) {
        numbers << QString::number(density);
    }
    const QString last = numbers.isEmpty() ? QString() : numbers.takeLast();
    return (numbers.isEmpty() ? last : numbers.join(", ") + " and " + last) + " ppi";
}

// Why some of the run's pictures are not shown, in one sentence; empty when all are.
QString PicturesProblem(const TConsoleDensitiesRun& run) {
    const TDensityStream* stream = run.Stream();
    const std::vector<std::string>& unread = run.Pictures().Problems();
    const std::size_t count = (stream ? stream->PictureProblemCount() : 0) + unread.size();
    if (count == 0) {
        return {};
    }
    const std::string& first = stream && !stream->PictureProblems().empty()
                                   ? stream->PictureProblems().front()
                                   : unread.front();
    return count == 1 ? QString::fromStdString(first)
                      : QString("%1 pictures are not shown. %2")
                            .arg(count)
                            .arg(QString::fromStdString(first));
}

QString ListText(const std::vector<int>& densities) {
    QStringList numbers;
    for (int density : densities) {
        numbers << QString::number(density);
    }
    return numbers.join(", ");
}

// The caption over the first counter: "Pairs" while the counters count (density, test)
// pairs, else "Tests".
void SetFirstCounterCaption(QLabel& counter, const QString& caption) {
    if (auto* value = qobject_cast<TCounterLabel*>(&counter); value && value->Caption()) {
        value->Caption()->setText(caption);
    }
}

} // namespace

std::string DensityReport(const TConsoleDensitiesRun& run, const std::string& runName) {
    if (!run.Report().empty()) {
        return run.Report(); // the console program's own, exactly as its --xml writes it
    }
    // Stopped, or the console program broke before writing it: what was read so far.
    const std::vector<TestFramework::TRunRecord> none;
    const std::vector<TestFramework::TRunRecord>& results =
        run.Stream() ? run.Stream()->Results() : none;
    std::string name = runName;
    for (const TestFramework::TRunRecord& result : results) {
        if (!result.RunName.empty()) {
            name = result.RunName;
            break;
        }
    }
    return TextTestRunner::DensityJUnitReport(results, name);
}

std::string DensityHtmlReport(const TConsoleDensitiesRun& run, const std::string& runName) {
    if (!run.Html().empty()) {
        // The console program's own, as its --html writes it, but named after the window's
        // run: the console program names its own.
        return runName.empty() ? run.Html() : report::Retitled(run.Html(), runName);
    }
    const std::vector<TestFramework::TRunRecord> none;
    return run.Pictures().Report(run.Stream() ? run.Stream()->Results() : none, runName);
}

void TGUITestRunner::TImpl::BuildDensityRun() {
    DensityView = std::make_unique<TDensityView>(*Model, *Failures);
    DensityRun = std::make_unique<TConsoleDensitiesRun>(
        *DensityView, [this] { ui::Guarded([this] { DensityEnded(); })(); });
    // The tree's rows announced per piece of the stream: the view's cost of an announcement
    // grows with the rows in it.
    DensityRun->Fed = [this] {
        ui::Guarded([this] { Model->FlushChanges(); })();
    };
    DensityTimer = new QTimer(Window);
    DensityTimer->setInterval(static_cast<int>(RepaintIntervalMs));
    QObject::connect(DensityTimer, &QTimer::timeout, Slots.get(),
                     ui::Guarded([this] { DensityRefresh(); }));
}

void TGUITestRunner::TImpl::LeaveDensities() {
    if (DensitiesShown()) {
        Pictures->SetSets({}); // the densities' pictures go with their columns
        Model->ShowDensities({}, Ppi);
        Layout.Tree->header()->setSectionResizeMode(TTestTreeModel::NameColumn,
                                                    QHeaderView::Stretch);
        if (auto* split = Window->findChild<QSplitter*>("PicturesSplitter");
            split && !SplitBeforeDensities.isEmpty()) {
            split->setSizes(SplitBeforeDensities);
        }
        SplitBeforeDensities.clear();
        Failures->ShowDensityColumn(false);
        SetFirstCounterCaption(*Layout.TestsCounter, "Tests");
        Layout.TestsCounter->setText(QString::number(Model->TestCount()));
    }
}

void TGUITestRunner::TImpl::DensityRefresh() {

    Model->FlushChanges();
    Layout.RunCounter->setText(QString::number(DensityView->Ended()));
    Layout.FailuresCounter->setText(QString::number(DensityView->Failures()));
    Layout.ErrorsCounter->setText(QString::number(DensityView->Errors()));
    Layout.Progress->SetValue(DensityView->Ended());
    Layout.Progress->SetFailed(DensityView->Failures() + DensityView->Errors() > 0);
    Layout.ElapsedTime->setText(ElapsedText(DensityRun->ElapsedMs()));
    Failures->AddPending();
    if (Options.ShowTestedNode && DensityView->Current() >= 0) {
        Layout.Tree->scrollTo(Model->IndexOf(DensityView->Current()));
    }
}

namespace {

// The caption's word on a run at several densities: "2 failures at 96 and 144 ppi", "all
// passed", "3 of 8 tests at …: …", and whether it was stopped or is incomplete.
QString DensityOutcome(const TDensityView& view, const TConsoleDensitiesRun& run, int testCount,
                       const QString& where) {
    QStringList parts;
    if (view.Failures() > 0) {
        parts << Counted(view.Failures(), "failure", "failures");
    }
    if (view.Errors() > 0) {
        parts << Counted(view.Errors(), "error", "errors");
    }
    // "all passed" only when every pair ran; a run of some of the tests says so first.
    const QString scope = view.Tests() < testCount
                              ? QString("%1 of %2 at %3: ")
                                    .arg(view.Tests())
                                    .arg(Counted(testCount, "test", "tests"), where)
                              : QString();
    QString outcome = parts.join(", ");
    if (parts.isEmpty()) {
        const int ended = view.Ended();
        outcome =
            ended == view.Pairs() ? QString("all passed")
            : ended == 0
                ? QString("nothing run")
                : QString("%1 of %2 passed").arg(ended).arg(Counted(view.Pairs(), "pair", "pairs"));
    }
    outcome = scope.isEmpty() ? outcome + " at " + where : scope + outcome;
    if (run.Stopped()) {
        outcome += " (stopped)";
    } else if (!run.Problem().isEmpty()) {
        outcome += " (incomplete)";
    }
    return outcome;
}

// The status line after a run at several densities: what ran, and the cause that matters
// most: the whole run's, else the first density that broke, the report's, the pictures'.
QString DensityStatus(const TDensityView& view, const TConsoleDensitiesRun& run,
                      const QString& where) {
    QString status = QString("%1 at %2: %3 of %4 run, %5, %6 in %7")
                         .arg(run.Stopped() ? "Stopped" : "Finished", where)
                         .arg(view.Ended())
                         .arg(Counted(view.Pairs(), "pair", "pairs"))
                         .arg(Counted(view.Failures(), "failure", "failures"))
                         .arg(Counted(view.Errors(), "error", "errors"))
                         .arg(ElapsedText(run.ElapsedMs()));
    if (!run.Problem().isEmpty()) {
        status = run.Problem();
    } else if (!view.Broken().empty()) {
        status += ". " + view.Broken().front();
    } else if (!run.ReportProblem().isEmpty()) {
        status += ". " + run.ReportProblem();
    } else if (const QString pictures = PicturesProblem(run); !pictures.isEmpty()) {
        status += ". " + pictures;
    }
    return status;
}

} // namespace

void TGUITestRunner::TImpl::DensityEnded() {

    DensityTimer->stop();
    static const std::vector<TestFramework::TRunRecord> none;
    const TDensityStream* stream = DensityRun->Stream();
    DensityView->Finish(stream ? stream->Results() : none);
    Pictures->SetSets(DensityRun->Pictures().Sets());
    ShowPictures();
    Model->SetReadOnly(false);
    DensityRefresh();
    UpdateActions();

    const QString where = DensitiesText(Densities);
    Form.SetCaption(
        ApplicationTitle() + " — " +
        DensityOutcome(*DensityView, *DensityRun, Model->TestCount(), where).toStdString());
    const QString status = DensityStatus(*DensityView, *DensityRun, where);
    SetStatus(status);
    Layout.Status->Announce();
    if (FocusBeforeRun && FocusBeforeRun->isEnabled() && FocusBeforeRun->isVisible()) {
        FocusBeforeRun->setFocus(Qt::OtherFocusReason);
    }
    FocusBeforeRun = nullptr;
    // Times changed: a tree sorted by them is sorted anew.
    if (Model->SortColumn() == TTestTreeModel::DurationColumn ||
        Model->SortColumn() >= TTestTreeModel::ColumnCount) {
        Model->sort(Model->SortColumn(), Model->SortOrder());
    }
    Failures->SelectFirstIfNone();
    if (CloseAfterRun) {
        CloseAfterRun = false;
        Form.Close();
    }
}

void TGUITestRunner::RunAtAllDensities() {
    if (impl_->Busy() || impl_->Model->RunnableTestCount() == 0) {
        return;
    }
    impl_->RunAtDensities(impl_->Model->RunPlan());
}

namespace {

// The tree takes the width its columns need from the pane beside it, up to three quarters of
// the window; `before` keeps the sizes a plain run gives back.
void WidenTree(QSplitter* split, QTreeView& tree, QList<int>& before) {
    if (!split || split->count() != 2 || split->widget(1)->isHidden()) {
        return;
    }
    const QList<int> sizes = split->sizes();
    const int total = sizes[0] + sizes[1];
    const int wanted =
        std::min(tree.header()->length() + tree.verticalScrollBar()->sizeHint().width() +
                     2 * tree.frameWidth() + 2,
                 total * 3 / 4);
    if (wanted > sizes[0]) {
        if (before.isEmpty()) {
            before = sizes;
        }
        split->setSizes({wanted, total - wanted});
    }
}

} // namespace

void TGUITestRunner::TImpl::RunAtDensities(const std::vector<int>& plan) {
    TImpl& d = *this;
    // Each test is named, so the console program runs exactly the window's choice; but
    // every test of a large tree, none disabled, is the console program's own choice too
    // (the same program's suite), and its names would not fit on a command line.
    bool everyTest =
        plan.size() > MaxNamedTests && static_cast<int>(plan.size()) == d.Model->TestCount();
    for (int node = 0; everyTest && node < d.Model->NodeCount(); ++node) {
        everyTest = d.Model->Test(node).Enabled();
    }
    TDensityRequest request;
    request.Program = Form.ConsoleProgram();
    request.Densities = d.Densities;
    request.Tests = d.DensityView->Start(d.Densities, d.Ppi, plan, !everyTest);
    request.Forms = FormFilesOf(Form);
    request.Asked = plan.size();
    request.DensityTimeout = DensityTimeout(plan.size());
    request.Deadline = RunDeadline(request.DensityTimeout, d.Densities.size());
    // The names keep their width (the tree scrolls sideways instead of cutting them to
    // nothing), and each density's column is as wide as the time column: a lamp and a time.
    QHeaderView* header = d.Layout.Tree->header();
    header->setSectionResizeMode(TTestTreeModel::NameColumn, QHeaderView::Interactive);
    // The names on view only: Qt's default measures a thousand rows more, most of the press.
    header->setResizeContentsPrecision(0);
    d.Layout.Tree->resizeColumnToContents(TTestTreeModel::NameColumn);
    header->resizeSection(TTestTreeModel::NameColumn,
                          std::max(header->sectionSize(TTestTreeModel::NameColumn),
                                   sys::MulDiv(MinNameWidth, d.Ppi, 96)));
    for (int column = TTestTreeModel::ColumnCount; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, sys::MulDiv(DurationColumnWidth, d.Ppi, 96));
    }
    WidenTree(d.Window->findChild<QSplitter*>("PicturesSplitter"), *d.Layout.Tree,
              d.SplitBeforeDensities);
    d.Shown.reset();         // what the tree showed of a run at one density is gone
    d.Pictures->SetSets({}); // and its pictures: this run's come when it ends
    d.ShowPictures();
    d.Layout.Progress->Reset(d.DensityView->Pairs());
    // The counters count pairs: the first says how many there are.
    SetFirstCounterCaption(*d.Layout.TestsCounter, "Pairs");
    d.Layout.TestsCounter->setText(QString::number(d.DensityView->Pairs()));
    d.CloseAfterRun = false;
    QWidget* focused = QApplication::focusWidget();
    d.FocusBeforeRun = focused && d.Window->isAncestorOf(focused) ? focused : nullptr;
    Form.SetCaption(ApplicationTitle() + " — running at " +
                    DensitiesText(d.Densities).toStdString() + "…");
    d.Model->SetReadOnly(true);
    d.SetStatus(QString("Running at %1...").arg(DensitiesText(d.Densities)));
    d.DensityTimer->start();
    d.DensityRun->Start(request); // may end at once (no console program): then all is said
    d.UpdateActions();
    if (d.DensityRun->Running()) {
        d.SetStatus(QString("Running at %1...").arg(DensitiesText(d.Densities)));
    }
}

const std::vector<int>& TGUITestRunner::Densities() const {
    return impl_->Densities;
}

bool TGUITestRunner::SetDensities(const QString& list) {
    QString compact = list;
    compact.remove(' ');
    try {
        // No option named: the sentence advises what this field takes, not a command line.
        impl_->Densities = TextTestRunner::ParseDensityList(compact.toStdString(), "");
    } catch (const TextTestRunner::EUsageError& problem) {
        impl_->SetStatus(
            QString("The densities were not changed: %1").arg(QString::fromUtf8(problem.what())));
        return false;
    }
    impl_->SetStatus("Run at all densities runs at " + DensitiesText(impl_->Densities));
    return true;
}

void TGUITestRunner::AskDensities() {
    QString text = ListText(impl_->Densities);
    QString problem;
    for (;;) {
        QInputDialog dialog(impl_->Window);
        dialog.setWindowTitle("Densities");
        dialog.setLabelText(
            (problem.isEmpty() ? QString() : problem + "\n\n") +
            "Run at all densities runs the ticked tests at each of these densities\n"
            "(pixels per inch, 24 to 2400, separated by commas; 96 is 100 % scaling).");
        dialog.setTextValue(text);
        dialog.setAccessibleName("Densities");
        if (auto* field = dialog.findChild<QLineEdit*>()) {
            // Named for what it holds; the long label describes it.
            field->setAccessibleName("Densities");
            field->setAccessibleDescription(dialog.labelText());
        }
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        text = dialog.textValue();
        if (SetDensities(text)) {
            return;
        }
        problem = StatusMessage(); // asked again, with what was wrong
    }
}

QString TGUITestRunner::ConsoleProgram() const {
    return impl_->ConsoleProgram.isEmpty() ? DefaultConsoleProgram() : impl_->ConsoleProgram;
}

void TGUITestRunner::SetConsoleProgram(const QString& program) {
    impl_->ConsoleProgram = program;
}

} // namespace GUITestRunner
