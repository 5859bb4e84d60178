// From a form file's save to its test updated at four densities in the runner window: the
// window (offscreen) with one Qt Designer form open and the density view on, the file saved
// as an editor saves it (a temporary file renamed over it) eleven times, each time until the
// re-run at 96, 120, 144 and 192 through the real console program has ended. Prints each time
// and their median in milliseconds.
// Usage: bench_forms_save CONSOLE_PROGRAM

#include "platform/runner/window/GUITestRunner.h"
#include "platform/runner/window/WindowForms.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

void Save(const std::string& file, int round) {
    const std::string temporary = file + ".tmp";
    std::ofstream(temporary) << "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Form\">"
                                "<widget class=\"QLabel\" name=\"text\"><property name=\"text\">"
                                "<string>Saved "
                             << round << "</string></property></widget></widget></ui>\n";
    std::filesystem::rename(temporary, file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_forms_save CONSOLE_PROGRAM\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::InitializeControls();
    QTemporaryDir folder;
    GUITestRunner::SetSettingsFilePath(folder.filePath("dunit.ini").toStdString());
    const std::string file = folder.filePath("edited.ui").toStdString();
    Save(file, 0);
    std::vector<double> times;
    {
        auto* window = new GUITestRunner::TGUITestRunner(ui::Application);
        window->SetSuite(std::make_shared<TestFramework::TTestSuite>("TestProgram"));
        auto* forms = new GUITestRunner::TWindowForms(*window, {},
                                                      folder.filePath("forms.list").toStdString());
        forms->Open({file});
        window->SetConsoleProgram(QString::fromLocal8Bit(argv[1]));
        window->SetDensities("96,120,144,192");
        window->RunAtAllDensities();
        WaitUntil([&] { return !window->Running(); });
        for (int round = 1; round <= 11; ++round) {
            const int before = forms->ReRuns();
            QElapsedTimer clock;
            clock.start();
            Save(file, round);
            WaitUntil([&] { return forms->ReRuns() > before && !window->Running(); });
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        delete window;
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("save to four densities updated:");
    for (const double ms : times) {
        std::printf(" %.1f", ms);
    }
    std::printf(" ms; median %.1f ms\n", sorted[sorted.size() / 2]);
    ui::FinalizeForms();
    ui::FinalizeControls();
    return 0;
}
