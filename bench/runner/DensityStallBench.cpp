// bench_density_stall TESTS [press] : what Run at all densities (96, 120, 144, 192) of TESTS
// tests costs the window's event loop. Ctrl+F9 is pressed in the idle window; the press's
// stall is the time from the key press to the next turn of the loop: the command's own
// handling and what it posted for that turn. Then the longest gap between two turns of the
// loop while the window reads the run's stream. The console program is this benchmark
// itself, started again by the window: then it writes the stream of a run of TESTS passing
// tests at each density as fast as it can, the worst case for the window's reading.
// Prints "press-ms press-cpu-ms stream-stall-ms stream-cpu-ms run-seconds pairs", the
// processor times being this thread's over the same gaps. With `press` each run is stopped
// once its press is measured, and Ctrl+F9 is pressed a second time after the first run
// ended (the columns made anew over the last run's): "press-ms press-cpu-ms again-ms
// again-cpu-ms".

#include "BenchTree.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/system/ModulePath.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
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

// The wall-clock and processor milliseconds from a press of Ctrl+F9 to the next turn of the
// loop, where a timer of no interval started just before the press fires. `turned` is
// called at that turn with the clock's time, for the stream's gaps to follow from it.
struct TPress {
    double Ms = 0;
    double CpuMs = 0;
};

std::optional<TPress> Press(GUITestRunner::TGUITestRunner& form, const QElapsedTimer& clock,
                            const std::function<void(qint64 now, double cpu)>& turned) {
    TPress press;
    bool done = false;
    qint64 start = 0;
    double startCpu = 0;
    QTimer::singleShot(0, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = bench::ThreadCpuMs();
        press.Ms = static_cast<double>(now - start) / 1e6;
        press.CpuMs = cpu - startCpu;
        done = true;
        turned(now, cpu);
    });
    startCpu = bench::ThreadCpuMs();
    start = clock.nsecsElapsed();
    // The key as a user presses it: through the window's shortcuts, to the command.
    QTest::keyClick(form.TestTree(), Qt::Key_F9, Qt::ControlModifier);
    if (!form.Running()) {
        std::fprintf(stderr, "Ctrl+F9 did not start a run: %s\n",
                     form.StatusMessage().toUtf8().constData());
        return std::nullopt;
    }
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return press;
}

// Waits for the run to end; false, with the status line, unless it ended as `ending`.
bool Ended(GUITestRunner::TGUITestRunner& form, const char* ending) {
    while (form.Running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    if (!form.StatusMessage().startsWith(ending)) {
        std::fprintf(stderr, "%s\n", form.StatusMessage().toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]).starts_with("--densities=")) {
        const char* tests = std::getenv("BENCH_STALL_TESTS");
        return WriteStream(tests ? std::atoi(tests) : 0, argv[1]);
    }
    const bool pressOnly = argc == 3 && std::string_view(argv[2]) == "press";
    if (argc != 2 && !pressOnly) {
        std::fprintf(stderr, "usage: bench_density_stall TESTS [press]\n");
        return 2;
    }
    const int tests = std::atoi(argv[1]) / Suites * Suites;
    qputenv("BENCH_STALL_TESTS", QByteArray::number(tests));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::InitializeControls();
    QTemporaryDir settings;
    GUITestRunner::SetSettingsFilePath(settings.filePath("dunit.ini").toStdString());
    bool ok = true;
    {
        auto* form = new GUITestRunner::TGUITestRunner(ui::Application);
        form->Show();
        form->SetSuite(bench::Tree("bench", Suites, tests / Suites));
        form->SetConsoleProgram(QString::fromStdString(sys::ModuleFileName()));
        form->TestTree()->setFocus();
        // The window painted once and idle, as a user finds it before pressing Ctrl+F9.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QElapsedTimer clock;
        clock.start();
        if (pressOnly) {
            const auto stop = [&](qint64, double) {
                form->StopRun();
            };
            const std::optional<TPress> first = Press(*form, clock, stop);
            ok = first && Ended(*form, "Stopped");
            const std::optional<TPress> again = ok ? Press(*form, clock, stop) : std::nullopt;
            ok = again && Ended(*form, "Stopped");
            if (ok) {
                std::printf("%.1f %.1f %.1f %.1f\n", first->Ms, first->CpuMs, again->Ms,
                            again->CpuMs);
            }
        } else {
            // After the press a timer fires as often as the loop lets it: the gaps between
            // its ticks are the stalls a user would feel. The thread's processor time over
            // the same gaps is the window's own work, which the other programs on a busy
            // machine do not lengthen.
            double longest = 0;
            double longestCpu = 0;
            qint64 last = 0;
            double lastCpu = 0;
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
            const qint64 began = clock.nsecsElapsed();
            const std::optional<TPress> press = Press(*form, clock, [&](qint64 now, double cpu) {
                last = now;
                lastCpu = cpu;
                probe.start();
            });
            ok = press && Ended(*form, "Finished");
            probe.stop();
            if (ok) {
                std::printf("%.1f %.1f %.1f %.1f %.2f %d\n", press->Ms, press->CpuMs, longest,
                            longestCpu, static_cast<double>(clock.nsecsElapsed() - began) / 1e9,
                            tests * 4);
            }
        }
        delete form;
    }
    ui::FinalizeForms();
    ui::FinalizeControls();
    return ok ? 0 : 1;
}
