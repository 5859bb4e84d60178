// bench_click SUITES TESTS : milliseconds per user action in the runner window with SUITES
// suites of TESTS tests each, the tree fully expanded: ticking a test and a suite off and on,
// Select all and Deselect all from their commands, and each keystroke of a word typed into
// the filter field and erased. Each action is timed to the repainted tree (the window's own
// reaction included: counts, commands, status line). Prints one line per action:
// "name slowest-ms slowest-cpu-ms", wall-clock and CPU time of the thread.
// bench_click SUITES TESTS a11y : the same with accessibility on and the tree read once, as a
// screen reader does (ReaderOn.h).

#include "BenchTree.h"
#include "ReaderOn.h"
#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::ThreadCpuMs;

TestFramework::ITestPtr Tree(int suites, int tests) {
    return bench::Tree("bench_click", suites, tests);
}

struct TFigure {
    double Ms = 0;
    double CpuMs = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool reader = bench::ReaderAsked(argc, argv);
    if (argc != (reader ? 4 : 3)) {
        std::fprintf(stderr, "usage: bench_click SUITES TESTS [a11y]\n");
        return 2;
    }
    const int suites = std::atoi(argv[1]);
    const int tests = std::atoi(argv[2]);
    // Offscreen, unless the caller chose a platform: beside a reader (reader.sh), the display
    // it gives, as offscreen has no accessibility bridge.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ui::InitializeControls();
    QTemporaryDir settings;
    GUITestRunner::SetSettingsFilePath(settings.filePath("dunit.ini").toStdString());
    {
        auto* form = new GUITestRunner::TGUITestRunner(ui::Application);
        form->Show();
        form->SetSuite(Tree(suites, tests));
        QTreeView* view = form->TestTree();
        view->expandAll(); // the worst case: every row is laid out
        QCoreApplication::processEvents();
        if (reader && !bench::ReadLikeAScreenReader(*view)) {
            return 1;
        }
        GUITestRunner::TTestTreeModel& model = form->Model();
        auto* filter = form->Window()->findChild<QLineEdit*>();

        // One action, timed until the tree has repainted what it shows.
        const auto time = [&](const std::function<void()>& action) {
            const double cpuStart = ThreadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            action();
            QCoreApplication::processEvents();
            view->viewport()->repaint();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            return TFigure{ms, ThreadCpuMs() - cpuStart};
        };
        std::vector<std::pair<std::string, std::vector<TFigure>>> figures;
        const auto record = [&](const std::string& name, const std::function<void()>& action) {
            auto found = std::find_if(figures.begin(), figures.end(),
                                      [&](const auto& entry) { return entry.first == name; });
            if (found == figures.end()) {
                figures.emplace_back(name, std::vector<TFigure>{});
                found = figures.end() - 1;
            }
            found->second.push_back(time(action));
        };
        // A click on a check box, as the view delivers it.
        const auto click = [&](int node, bool on) {
            model.setData(model.IndexOf(node), on ? Qt::Checked : Qt::Unchecked,
                          Qt::CheckStateRole);
        };
        const int suite = model.FirstChild(0) + suites / 2;
        const int test = model.FirstChild(suite) + tests / 2;
        for (int i = 0; i < 5; ++i) {
            record("tick-test", [&] { click(test, false); });
            record("tick-test", [&] { click(test, true); });
            record("tick-suite", [&] { click(suite, false); });
            record("tick-suite", [&] { click(suite, true); });
        }
        for (int i = 0; i < 3; ++i) {
            record("deselect-all", [&] { form->Action("DeselectAllAction")->trigger(); });
            record("select-all", [&] { form->Action("SelectAllAction")->trigger(); });
        }
        // A word every suite keeps a match of, typed and erased.
        const std::string word = "testcase7scales";
        for (std::size_t n = 1; n <= word.size(); ++n) {
            record("filter-key",
                   [&] { filter->setText(QString::fromStdString(word.substr(0, n))); });
        }
        for (std::size_t n = word.size(); n-- > 0;) {
            record("filter-key",
                   [&] { filter->setText(QString::fromStdString(word.substr(0, n))); });
        }
        if (model.RunnableTestCount() != suites * tests) {
            std::fprintf(stderr, "%d of %d tests would run\n", model.RunnableTestCount(),
                         suites * tests);
            return 1;
        }
        for (const auto& [name, runs] : figures) {
            double ms = 0;
            double cpuMs = 0;
            for (const TFigure& figure : runs) {
                ms = std::max(ms, figure.Ms);
                cpuMs = std::max(cpuMs, figure.CpuMs);
            }
            std::printf("%s %.2f %.2f\n", name.c_str(), ms, cpuMs);
        }
        delete form;
    }
    ui::FinalizeForms();
    ui::FinalizeControls();
    return 0;
}
