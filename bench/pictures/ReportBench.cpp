// The HTML report for several densities from the pictures console runs wrote: its size, and
// the time to build it and write it whole (median of repeated writes).
// Usage: bench_report PICTURES_DIR OUT_FILE DENSITY...

#include "platform/report/HtmlReport.h"
#include "platform/system/OutputFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const std::string& png) {
    const auto at = [&](std::size_t i) {
        return (static_cast<unsigned char>(png[i]) << 24) |
               (static_cast<unsigned char>(png[i + 1]) << 16) |
               (static_cast<unsigned char>(png[i + 2]) << 8) |
               static_cast<unsigned char>(png[i + 3]);
    };
    return png.size() > 24 ? std::pair{int(at(16)), int(at(20))} : std::pair{0, 0};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PICTURES_DIR OUT_FILE DENSITY...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::vector<report::TDensityRun> runs;
    for (int i = 3; i < argc; ++i) {
        report::TDensityRun& run = runs.emplace_back();
        run.Density = std::stoi(argv[i]);
        const std::string suffix = "@" + std::to_string(run.Density) + ".png";
        std::map<std::string, report::TFormPicture> byTest;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(suffix)) {
                continue;
            }
            const std::string test = name.substr(0, name.size() - suffix.size());
            report::TFormPicture& picture = byTest[test];
            picture.TestPath = test;
            picture.Form = "TtestForm";
            picture.Png = Read(entry.path());
            picture.OverlayPng =
                Read(folder / (test + "@" + std::to_string(run.Density) + ".overlay.png"));
            std::tie(picture.Width, picture.Height) = PngSize(picture.Png);
            picture.Warnings = {"TtestForm.Edit1 at " + std::to_string(run.Density) +
                                " ppi: size outside its constraints: width 269 px above its "
                                "maximum 120 px"};
        }
        for (auto& [test, picture] : byTest) {
            run.Tests.push_back({test, report::TOutcome::Passed, 1.25, {}});
            run.Pictures.push_back(std::move(picture));
        }
        run.Tests.push_back(
            {"TTestUnitAppl.TestDsgnVsRtmPPI",
             report::TOutcome::Failed,
             0.1,
             {{false, "TestFramework::ETestFailure", "Design time PixelsPerInch not 96 DPI",
               "suite/scalingTests.cpp:28"}}});
    }
    std::vector<double> times;
    std::vector<double> built;
    std::size_t size = 0;
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (int round = 0; round < 21; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const std::string html = report::HtmlReport(runs, "TestProgramConsole");
        built.push_back(since(start));
        sys::TOutputFile file(argv[2]);
        file.Commit(html);
        times.push_back(since(start));
        size = html.size();
    }
    std::sort(times.begin(), times.end());
    std::sort(built.begin(), built.end());
    std::printf("report for %zu densities: %.2f MB (target <= 2 MB), built in %.1f ms and "
                "written whole in %.1f ms (medians of 21; target <= 100 ms)\n",
                runs.size(), double(size) / 1e6, built[built.size() / 2], times[times.size() / 2]);
    return 0;
}
