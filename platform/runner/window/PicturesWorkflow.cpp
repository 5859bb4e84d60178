// The runner window's pictures of forms: the pane beside the tree and results showing the
// current test's forms, and File > Save report..., the last run as an HTML page with them
// (after Run at all densities, every density's).

#include "platform/runner/window/RunnerLayout.h"
#include "platform/runner/window/RunnerWindowParts.h"

#include "platform/report/HtmlReport.h"
#include "platform/runner/widgets/StatusLamps.h"

#include <QMainWindow>
#include <QTreeView>

#include <span>

namespace GUITestRunner {

namespace {

// A node's path as a run's records name it: the names below the root joined with '.'.
std::string RecordPath(const TTestTreeModel& model, int node) {
    std::string path = model.Test(node).Name();
    // The walk stops at index 0, so the root's name is left out: a test "Saves" under "Files"
    // under the root gives "Files.Saves".
    for (int parent = model.ParentOf(node); parent > 0; parent = model.ParentOf(parent)) {
        path = model.Test(parent).Name() + '.' + path;
    }
    return path;
}

} // namespace

void TGUITestRunner::TImpl::BuildPictures() {
    Pictures = std::make_unique<TWindowPictures>(Ppi);
    PicturesView = std::make_unique<TPicturesPart>(*Layout.TreeSplitter, Window->width(), Ppi);
    // Connected last because ShowPictures dereferences both Pictures and PicturesView. The tree
    // must already have its model: a view gets a new selection model with each setModel, and this
    // connection would stay with the old one.
    QObject::connect(Layout.Tree->selectionModel(), &QItemSelectionModel::currentChanged,
                     Slots.get(), ui::Guarded([this] { ShowPictures(); }));
}

void TGUITestRunner::TImpl::ShowPictures() {
    TPicturesPane& pane = PicturesView->Pane();
    const int node = TTestTreeModel::NodeOf(Layout.Tree->currentIndex());
    // Suites and an empty selection get the hint, since records are looked up for a single leaf
    // test.
    if (node < 0 || !Model->IsLeaf(node)) {
        pane.ShowLine("Select a test to see the forms it showed.");
        return;
    }
    const std::string path = RecordPath(*Model, node);
    // Gives the pane the status word for a density. With one result per test the density is
    // ignored; otherwise its column is looked up, the density columns following the ColumnCount
    // fixed ones. A density without a column gives an empty word.
    const auto outcome = [this, node](int density) {
        if (!DensitiesShown()) {
            return StatusWord(Model->Status(node));
        }
        for (int d = 0; d < Model->DensityCount(); ++d) {
            if (Model->DensityOfColumn(TTestTreeModel::ColumnCount + d) == density) {
                return StatusWord(Model->DensityStatus(d, node));
            }
        }
        return QString();
    };
    // What follows runs only when ShowTest returned false, and picks the one line that tells why
    // there is no picture.
    if (pane.ShowTest(Pictures->Sets(), path, Ppi, outcome)) {
        return;
    }
    const QString name = FromStd(Model->Test(node).Name());
    // The order of the cases matters: while the run goes on its pictures are not read yet, so that
    // is tested first, and pictures that could not be read come before the guess from the status.
    if (DensitiesShown()) {
        // A run at several densities: its pictures are read when it ends.
        pane.ShowLine(DensityRun->Running()
                          ? QString("The pictures of each density show when the run ends.")
                      : DensityRun->Pictures().Unread(path)
                          ? QString("No picture: the pictures %1 left could not be read.").arg(name)
                      : Model->Status(node) == TTestStatus::NotRun
                          ? QString("%1 has not run: run it to see the forms it shows.").arg(name)
                          : QString("No picture: %1 closed no form at any density.").arg(name));
        return;
    }
    // A reason known for this very test goes before the general lines below.
    if (const std::string why = Pictures->WhyNoPicture(path); !why.empty()) {
        pane.ShowLine(FromStd(why));
        return;
    }
    pane.ShowLine(Model->Status(node) == TTestStatus::NotRun
                      ? QString("%1 has not run: run it to see the forms it shows.").arg(name)
                      : QString("No picture: %1 closed no form.").arg(name));
}

TPicturesPane* TGUITestRunner::PicturesPane() const {
    return &impl_->PicturesView->Pane();
}

const TPictureSets& TGUITestRunner::PictureSets() const {
    return impl_->Pictures->Sets();
}

void TGUITestRunner::SetPictureSets(TPictureSets sets) {
    impl_->Pictures->SetSets(std::move(sets));
    // The current test has not changed, so no selection signal would redraw the pane with the new
    // sets.
    impl_->ShowPictures();
}

bool TGUITestRunner::SaveReport(const QString& path) {
    TImpl& d = *impl_;
    if (d.DensitiesShown()) {
        // Without a stream there is nothing to report, and false is returned before any writing
        // starts.
        if (!d.DensityRun->Stream()) {
            return false;
        }
        return d.WriteAndSay(
            path,
            [&] {
                return DensityHtmlReport(*d.DensityRun,
                                         d.Model->Root() ? d.Model->Root()->Name() : std::string());
            },
            "Report saved", "The report was not saved");
    }
    // What the tree shows: after Run failed, every test's latest result.
    const TTestResult* result = d.Shown.get();
    if (!result) {
        return false;
    }
    // The lambda holds references to locals of this method, so WriteAndSay has to be done with it
    // by the time it returns.
    return d.WriteAndSay(
        path,
        [&] {
            const std::string runName = d.Model->Root() ? d.Model->Root()->Name() : std::string();
            TestFramework::TRunRecord run = TestFramework::RunRecordOf(*result, d.Ppi, runName);
            // Only the pictures taken at the window's own density belong to this run; without such
            // a set the report is written with no pictures.
            const auto pictures = d.Pictures->Sets().find(d.Ppi);
            if (pictures != d.Pictures->Sets().end()) {
                TestFramework::AddPictures(run, pictures->second);
            }
            return report::HtmlReport(std::span(&run, 1), runName);
        },
        "Report saved", "The report was not saved");
}

void TGUITestRunner::AskSaveReport() {
    // When no path comes back, nothing is written.
    if (const auto path =
            impl_->AskSavePath("Save report", "report.html", "HTML report (*.html)")) {
        SaveReport(*path);
    }
}

} // namespace GUITestRunner
