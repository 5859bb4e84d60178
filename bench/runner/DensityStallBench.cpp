// bench_density_stall TESTS : the longest stall of the window's event loop during Run at all
// densities (96, 120, 144, 192) of TESTS tests, in milliseconds. The console program is
// this benchmark itself, started again by the window: then it writes the stream of a run
// of TESTS passing tests at each density as fast as it can, the worst case for the
// window's reading. Prints "longest-stall-ms its-cpu-ms run-seconds pairs": the longest gap
// between two turns of the loop, wall-clock, and the longest in the thread's processor time.

#include "BenchTree.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/system/ModulePath.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int Suites = 10;

// The console program's stream of a run where every test passes, densities one after
// another (each density's lines in order, as the console program forwards them).
int WriteStream(int tests, std::string_view densitiesArgument) {
    std::string list(densitiesArgument.substr(densitiesArgument.find('=') + 1));
    std::printf("TestProgramConsole densities events 1\n");
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string d = "density\t" + list.substr(at, comma - at) + '\t';
        at = comma + 1;
        std::printf("%sTestProgramConsole events 1\n%sroot\tbench\n", d.c_str(), d.c_str());
        for (int s = 0; s < Suites; ++s) {
            for (int t = 0; t < tests / Suites; ++t) {
                std::printf("%splan\tTSuite%d\tTestCase%dScales\n", d.c_str(), s, t);
            }
        }
        for (int s = 0; s < Suites; ++s) {
            for (int t = 0; t < tests / Suites; ++t) {
                std::printf("%sstart\tTestCase%dScales\n%send\t1000\n", d.c_str(), t, d.c_str());
            }
        }
        std::printf("%sdone\n", d.c_str());
    }
    std::printf("done\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]).starts_with("--densities=")) {
        const char* tests = std::getenv("BENCH_STALL_TESTS");
        return WriteStream(tests ? std::atoi(tests) : 0, argv[1]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_density_stall TESTS\n");
        return 2;
    }
    const int tests = std::atoi(argv[1]) / Suites * Suites;
    qputenv("BENCH_STALL_TESTS", QByteArray::number(tests));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::InitializeControls();
    QTemporaryDir settings;
    GUITestRunner::SetSettingsFilePath(settings.filePath("dunit.ini").toStdString());
    double longest = 0;
    double longestCpu = 0;
    double seconds = 0;
    {
        auto* form = new GUITestRunner::TGUITestRunner(ui::Application);
        form->Show();
        form->SetSuite(bench::Tree("bench", Suites, tests / Suites));
        form->SetConsoleProgram(QString::fromStdString(sys::ModuleFileName()));
        // The window painted once and idle, as a user finds it before pressing Ctrl+F9.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // A timer that fires as often as the loop lets it: the gaps between its ticks are
        // the stalls a user would feel.
        // The thread's processor time over the same gaps is the window's own work, which the
        // other programs on a busy machine do not lengthen.
        QElapsedTimer clock;
        qint64 last = 0;
        double lastCpu = bench::ThreadCpuMs();
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = bench::ThreadCpuMs();
            longest = std::max(longest, static_cast<double>(now - last) / 1e6);
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        clock.start();
        probe.start();
        form->RunAtAllDensities();
        while (form->Running()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        probe.stop();
        if (!form->StatusMessage().startsWith("Finished")) {
            std::fprintf(stderr, "%s\n", form->StatusMessage().toUtf8().constData());
            return 1;
        }
        delete form;
    }
    ui::FinalizeForms();
    ui::FinalizeControls();
    std::printf("%.1f %.1f %.2f %d\n", longest, longestCpu, seconds, tests * 4);
    return 0;
}
