// bench_runner run N   : seconds to run N trivial passing tests in the runner window, to the
//                        first paint of the result; the heap allocations the run made and
//                        its processor time go to standard error
// bench_runner fill N  : seconds to fill the window's tree with N tests (to first paint)
// Prints the figure alone on standard output.

#include "AllocationCounter.h"
#include "ProcessorTime.h"
#include "platform/runner/window/GUITestRunner.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class TTrivial : public TestFramework::TTestCase {
public:
    void TestNothing() {}
    PUBLISHED_TESTS(TTrivial, TTestCase, TestNothing)
};

// Root / TTrivial / N tests, as a registered test case class would give.
TestFramework::ITestPtr Suite(int count) {
    const auto method = TestFramework::PublishedMethodsOf<TTrivial>().front();
    auto cases = std::make_shared<TestFramework::TTestSuite>("TTrivial");
    for (int i = 0; i < count; ++i) {
        cases->AddTest(TestFramework::CreateTest<TTrivial>(method));
    }
    auto root = std::make_shared<TestFramework::TTestSuite>("bench_runner");
    root->AddTest(cases);
    return root;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "run") != 0 && std::strcmp(argv[1], "fill") != 0)) {
        std::fprintf(stderr, "usage: bench_runner run|fill COUNT\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::InitializeControls();
    QTemporaryDir settings;
    GUITestRunner::SetSettingsFilePath(settings.filePath("dunit.ini").toStdString());
    double seconds = 0;
    {
        auto* form = new GUITestRunner::TGUITestRunner(ui::Application);
        form->Show();
        QCoreApplication::processEvents();
        TestFramework::ITestPtr suite = Suite(count);
        if (std::strcmp(argv[1], "fill") == 0) {
            const auto start = std::chrono::steady_clock::now();
            form->SetSuite(suite);
            QCoreApplication::processEvents(); // the first paint of the filled tree
            seconds = Seconds(start);
        } else {
            form->SetSuite(suite);
            QCoreApplication::processEvents();
            const std::size_t allocations = bench::AllocationCount();
            const double processor = bench::ProcessorSeconds();
            const auto start = std::chrono::steady_clock::now();
            form->RunSelected();
            QCoreApplication::processEvents(); // what the run left for the view to do
            seconds = Seconds(start);
            std::fprintf(stderr, "processor time in the run: %.6f s\n",
                         bench::ProcessorSeconds() - processor);
            const std::size_t made = bench::AllocationCount() - allocations;
            std::fprintf(stderr, "heap allocations in the run: %zu (%.2f per test)\n", made,
                         static_cast<double>(made) / count);
            if (form->LastResult()->RunCount() != count) {
                std::fprintf(stderr, "ran %d of %d\n", form->LastResult()->RunCount(), count);
                return 1;
            }
        }
        delete form;
    }
    ui::FinalizeForms();
    ui::FinalizeControls();
    std::printf("%.6f\n", seconds);
    return 0;
}
