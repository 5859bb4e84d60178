// bench_pictures_fit CONSOLE_PROGRAM : how long the runner window takes to lay out and
// redraw the Pictures pane's fitted pictures when it is resized at 192 pixels per inch. The
// window (offscreen, at the density of QT_FONT_DPI, 192 unless set) runs a test of the
// program's suite at 96, 120, 144 and 192 through the real console program, as Run at all
// densities does, and shows that test's pictures: the form at each density, with its
// warnings. With each density's tab on view, the window is dragged from 1280 x 720 to
// 3840 x 2160 and back; each step is timed from the resize to the pane painted: the
// window's layout, the layout requests it posted, and the pane's repaint, which scales the
// picture on view anew for its size and paints whatever else of the window the resize left
// to paint (after a first drag untimed). Then the same drag with no picture in the pane. Prints a
// line per density and "fit SIZE slowest-ms its-cpu-ms density" for the steps up to 1920 x 1080 and
// up to 3840 x 2160, and "blank SIZE slowest-ms its-cpu-ms" without pictures.

#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/PicturesPane.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/testing/TestFramework.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

#include "BenchTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace {

// Named as the program's suite is, so that the console program runs its own test of that
// name: a constraint test, which closes the test form at every density.
constexpr const char* Pictured = "TestScaleLabeledEdit";

TestFramework::ITestPtr ProgramSuiteMirror() {
    auto suite = std::make_shared<TestFramework::TTestSuite>("TTestUnitAppl");
    suite->AddTest(std::make_shared<bench::TNamedTest>(Pictured));
    auto root = std::make_shared<TestFramework::TTestSuite>("Root");
    root->AddTest(suite);
    return root;
}

// What a resize posts for the next turn of the loop, run now.
void Settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

struct TStep {
    double Ms = 0;
    double CpuMs = 0;
    QSize Size;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_pictures_fit CONSOLE_PROGRAM\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) {
        qputenv("QT_FONT_DPI", "192");
    }
    ui::InitializeControls();
    QTemporaryDir settings;
    GUITestRunner::SetSettingsFilePath(settings.filePath("dunit.ini").toStdString());
    int failed = 0;
    {
        auto* form = new GUITestRunner::TGUITestRunner(ui::Application);
        form->Show();
        form->SetSuite(ProgramSuiteMirror());
        form->SetConsoleProgram(QString::fromLocal8Bit(argv[1]));
        if (!form->SetDensities("96,120,144,192")) {
            std::fprintf(stderr, "%s\n", form->StatusMessage().toUtf8().constData());
            return 1;
        }
        form->RunAtAllDensities();
        while (form->Running()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        // Root, the suite, the test.
        form->TestTree()->setCurrentIndex(form->Model().IndexOf(2));
        GUITestRunner::TPicturesPane& pane = *form->PicturesPane();
        const std::vector<QLabel*> labels = pane.PictureLabels();
        QTabBar& tabs = *pane.DensityTabs();
        if (labels.size() != 4 || tabs.count() != 4) {
            std::fprintf(stderr, "not a picture at each density: %s (%s)\n",
                         form->StatusMessage().toUtf8().constData(),
                         pane.Line()->text().toUtf8().constData());
            return 1;
        }
        QMainWindow& window = *form->Window();
        // A drag from a small laptop's screen to a 4K one, and back; 1920 x 1080 on the way.
        std::vector<QSize> sizes;
        constexpr int Steps = 32;
        for (int step = 0; step <= Steps; ++step) {
            sizes.emplace_back(1280 + (3840 - 1280) * step / Steps,
                               720 + (2160 - 720) * step / Steps);
        }
        for (int step = Steps - 1; step >= 0; --step) {
            sizes.push_back(sizes[static_cast<std::size_t>(step)]);
        }
        const auto drag = [&](QLabel* onView) {
            window.resize(sizes.back());
            Settle();
            std::vector<TStep> steps;
            std::set<std::pair<int, int>> drawn;
            for (const QSize& size : sizes) {
                QElapsedTimer clock;
                const double cpu = bench::ThreadCpuMs();
                clock.start();
                window.resize(size);
                // The layouts the resize posted, nested ones a round later.
                for (int round = 0; round < 3; ++round) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                }
                // Painted at once, with whatever else of the window the resize left to paint.
                pane.repaint();
                steps.push_back({static_cast<double>(clock.nsecsElapsed()) / 1e6,
                                 bench::ThreadCpuMs() - cpu, size});
                if (onView) {
                    const QRect rect = GUITestRunner::TPicturesPane::DrawnRect(*onView);
                    drawn.insert({rect.width(), rect.height()});
                }
                Settle(); // the rest of the loop's turn, untimed
            }
            // A drag that never changed the picture's size would time no scaling at all.
            if (onView && drawn.size() < 2) {
                std::fprintf(stderr, "the picture at %d ppi kept its size\n", pane.ShownDensity());
                ++failed;
            }
            return steps;
        };
        // The slowest step of `steps` up to a size, with its processor time.
        const auto slowest = [](const std::vector<TStep>& steps, QSize upTo) {
            TStep worst;
            for (const TStep& step : steps) {
                if (step.Size.width() <= upTo.width() && step.Size.height() <= upTo.height() &&
                    step.Ms >= worst.Ms) {
                    worst = step;
                }
            }
            return worst;
        };
        const QSize fullHd(1920, 1080);
        const QSize fourK(3840, 2160);
        TStep worstFullHd;
        TStep worstFourK;
        int densityFullHd = 0;
        int densityFourK = 0;
        // A drag first, untimed: the window's buffer grown to each size once, as for a
        // window that was already resized, whichever density comes first.
        drag(nullptr);
        for (int tab = 0; tab < tabs.count(); ++tab) {
            tabs.setCurrentIndex(tab);
            const std::vector<TStep> steps = drag(labels[static_cast<std::size_t>(tab)]);
            std::vector<double> times;
            for (const TStep& step : steps) {
                times.push_back(step.Ms);
            }
            std::sort(times.begin(), times.end());
            const TStep upToFullHd = slowest(steps, fullHd);
            const TStep upToFourK = slowest(steps, fourK);
            std::printf("density %d: median %.1f ms; slowest to 1920x1080 %.1f ms (CPU %.1f), "
                        "to 3840x2160 %.1f ms (CPU %.1f) at %dx%d\n",
                        pane.ShownDensity(), times[times.size() / 2], upToFullHd.Ms,
                        upToFullHd.CpuMs, upToFourK.Ms, upToFourK.CpuMs, upToFourK.Size.width(),
                        upToFourK.Size.height());
            if (upToFullHd.Ms >= worstFullHd.Ms) {
                worstFullHd = upToFullHd;
                densityFullHd = pane.ShownDensity();
            }
            if (upToFourK.Ms >= worstFourK.Ms) {
                worstFourK = upToFourK;
                densityFourK = pane.ShownDensity();
            }
        }
        // The same window and drag with no picture in the pane (the suite selected): what
        // the window costs without the fit view.
        form->TestTree()->setCurrentIndex(form->Model().IndexOf(1));
        const std::vector<TStep> blank = drag(nullptr);
        const TStep blankFullHd = slowest(blank, fullHd);
        const TStep blankFourK = slowest(blank, fourK);
        std::printf("fit 1920x1080 %.1f %.1f %d\n", worstFullHd.Ms, worstFullHd.CpuMs,
                    densityFullHd);
        std::printf("fit 3840x2160 %.1f %.1f %d\n", worstFourK.Ms, worstFourK.CpuMs, densityFourK);
        std::printf("blank 1920x1080 %.1f %.1f\n", blankFullHd.Ms, blankFullHd.CpuMs);
        std::printf("blank 3840x2160 %.1f %.1f\n", blankFourK.Ms, blankFourK.CpuMs);
        if (ui::Screen->PixelsPerInch() != qEnvironmentVariableIntValue("QT_FONT_DPI")) {
            std::fprintf(stderr, "the window is at %d ppi, not QT_FONT_DPI's\n",
                         ui::Screen->PixelsPerInch());
            ++failed;
        }
        delete form;
    }
    ui::FinalizeForms();
    ui::FinalizeControls();
    return failed == 0 ? 0 : 1;
}
