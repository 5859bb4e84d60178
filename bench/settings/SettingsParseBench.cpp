// How long reading a settings text of N distinct sections takes, parsed and decoded as the
// runner loads it; prints the seconds, wall-clock and processor. Reading must stay linear in the
// number of sections. Usage: bench_settings_parse SECTIONS

#include "platform/runner/settings/SettingsFormat.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
    const long sections = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1'000'000;
    std::string text = "[GUITestRunner Config]\nAutoSave=0\nLeft=10\n";
    for (long i = 0; i < sections; ++i) {
        text += "[Section " + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
    }
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    const GUITestRunner::TIniFile ini = GUITestRunner::TIniFile::Parse(text);
    const GUITestRunner::TRunnerSettings settings = GUITestRunner::DecodeSettings(ini);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (settings.Options.AutoSave ||
        ini.Sections().size() != static_cast<std::size_t>(sections) + 1) {
        std::fprintf(stderr, "the text was not read right\n");
        return 1;
    }
    // Wall-clock seconds, then processor seconds (which a busy machine does not inflate).
    std::printf("%.3f %.3f\n", took.count(), cpu);
    return 0;
}
