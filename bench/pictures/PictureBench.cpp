// The parts of picturing a form, per call, on the test form at the density of QT_FONT_DPI:
// rendering it, drawing the overlay, checking the layout and encoding PNG (and Qt's own PNG
// writer at several qualities, for comparison).

#include "platform/pictures/FormPicture.h"
#include "platform/pictures/LayoutChecks.h"
#include "platform/pictures/PinnedLook.h"
#include "platform/system/Runtime.h"
#include "platform/ui/ControlsModule.h"
#include "platform/ui/Screen.h"
#include "suite/testUnit.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageWriter>

#include <array>

namespace {

// Set in main once the modules have started, and read by the benchmarks without a null check, so
// none may run earlier. The application owns the form and frees it at Finalize.
testUnit::TtestForm* form = nullptr;

// Asks the screen at each call, so it can only be used while the controls module is up.
int Density() {
    return ui::Screen->PixelsPerInch();
}

void Render(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(pictures::PictureOfForm(*form));
    }
}
BENCHMARK(Render)->Unit(benchmark::kMillisecond);

void Overlay(benchmark::State& state) {
    // Rendered once ahead of the loop, so the timing covers the overlay alone.
    const QImage picture = pictures::PictureOfForm(*form);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pictures::OverlayPicture(picture, *form, Density()));
    }
}
BENCHMARK(Overlay)->Unit(benchmark::kMillisecond);

void LayoutChecks(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(pictures::CheckLayout(*form, Density()));
    }
}
BENCHMARK(LayoutChecks)->Unit(benchmark::kMillisecond);

void EncodePng(benchmark::State& state) {
    const QImage picture = pictures::PictureOfForm(*form);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pictures::EncodePng(picture));
    }
    state.counters["bytes"] = static_cast<double>(pictures::EncodePng(picture).size());
}
// Deflated on several threads: the process's processor time, beside the wall time.
BENCHMARK(EncodePng)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void EncodeQuality(benchmark::State& state) {
    const QImage picture = pictures::PictureOfForm(*form);
    QByteArray bytes;
    for (auto _ : state) {
        // Clearing gives up the array's memory, so every timed round includes growing it again
        // from empty. After the loop it still holds the last round's PNG, whose size is reported.
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // PNG is lossless, so the quality only trades compression effort against file size; -1
        // leaves Qt's default.
        writer.setQuality(int(state.range(0)));
        writer.write(picture);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(EncodeQuality)
    ->Arg(-1)
    ->Arg(50)
    ->Arg(80)
    ->Arg(90)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Has to precede Initialize, where the controls module creates the Qt application and the
    // platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    // Shut-down goes in reverse, so the forms are freed while the Qt application still exists.
    static constexpr std::array modules{ui::ControlsModule, ui::FormsModule};
    sys::TRuntime runtime(modules);
    runtime.Initialize();
    pictures::PinPictureLook();
    form = new testUnit::TtestForm(ui::Application);
    benchmark::RunSpecifiedBenchmarks();
    runtime.Finalize();
    return 0;
}
