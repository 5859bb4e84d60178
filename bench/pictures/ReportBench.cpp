// The HTML report for several densities as the parent of a --densities run makes it from the
// pictures its children wrote: its size, and the time to read the pictures, build the page
// and write it whole (medians of repeated rounds).
// Usage: bench_report PICTURES_DIR OUT_FILE DENSITY...

#include "platform/console/DensityHtml.h"
#include "platform/report/HtmlReport.h"
#include "platform/system/OutputFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace TextTestRunner;
using namespace TestFramework;

// Each density's record as its child would have reported it: a passed test per picture in
// the folder, with its overlay and a layout warning, and the one failing test.
TRunRecord RecordOf(const std::filesystem::path& folder, int density) {
    TRunRecord result;
    result.Density = density;
    result.RunName = "TestProgramConsole";
    const std::string suffix = "@" + std::to_string(density) + ".png";
    // Directory iteration has no set order; the set puts the tests in name order, so the records
    // come out the same from run to run.
    std::set<std::string> tests;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(suffix)) {
            tests.insert(name.substr(0, name.size() - suffix.size()));
        }
    }
    for (const std::string& name : tests) {
        // The last dot parts class path from test name: "A.B.TestC" gives "A.B" and "TestC".
        // Without a dot, rfind returns npos, npos + 1 wraps to 0, and both fields get the whole
        // name.
        const std::size_t dot = name.rfind('.');
        // The reference stays valid only until result.Tests grows again, so the record is filled
        // in completely before the next emplace_back.
        TOutcomeRecord& test = result.Tests.emplace_back();
        test.ClassPath = name.substr(0, dot);
        test.Name = name.substr(dot + 1);
        test.Density = density;
        test.Outcome = TOutcome::Passed;
        test.Duration = std::chrono::microseconds(1250);
        const std::string base = name + "@" + std::to_string(density);
        TPictureRecord& picture = test.Pictures.emplace_back();
        picture.Form = "TtestForm";
        picture.PictureFile = base + ".png";
        picture.OverlayFile = base + ".overlay.png";
        picture.Warnings = {"TtestForm.Edit1 at " + std::to_string(density) +
                            " ppi: size outside its constraints: width 269 px above its maximum "
                            "120 px"};
    }
    TOutcomeRecord& failed = result.Tests.emplace_back();
    failed.ClassPath = "TTestUnitAppl";
    failed.Name = "TestDsgnVsRtmPPI";
    failed.Density = density;
    failed.Outcome = TOutcome::Failed;
    failed.Duration = std::chrono::microseconds(100);
    failed.Problems.push_back({TFailureKind::Failure, "TestFramework::ETestFailure",
                               "Design time PixelsPerInch not " + std::to_string(density) + " DPI",
                               "suite/scalingTests.cpp", 28});
    return result;
}

// Takes a copy, so sorting leaves the caller's rounds in order. The values must not be empty; 21
// of them give index 10, with ten on either side.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PICTURES_DIR OUT_FILE DENSITY...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<TRunRecord> results;
    // One record per density, in command-line order, built before any timing so that listing the
    // folder is not measured.
    for (int i = 3; i < argc; ++i) {
        results.push_back(RecordOf(folder, std::stoi(argv[i])));
    }
    std::vector<double> times;
    std::vector<double> built;
    std::size_t size = 0;
    std::size_t pictures = 0;
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (int round = 0; round < 21; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // Each round starts from the unread records, so nothing the reading adds carries over into
        // the next; the copying counts in the whole time.
        std::vector<TRunRecord> runs = results;
        ReadDensityPictures(runs, folder, std::cerr);
        const auto read = std::chrono::steady_clock::now();
        const std::string html = report::HtmlReport(runs, "TestProgramConsole");
        // Taken before the output file is opened, so this figure covers building the page alone.
        built.push_back(since(read));
        sys::TOutputFile file(argv[2]);
        file.Commit(html);
        times.push_back(since(start));
        size = html.size();
        // Reset each round, or the total would be 21 times too high. It counts across densities: 3
        // tests pictured at 4 densities make 12.
        pictures = 0;
        for (const TRunRecord& run : runs) {
            for (const TOutcomeRecord& test : run.Tests) {
                pictures += test.Pictures.size();
            }
        }
    }
    std::printf("report for %zu densities (%zu forms): %.2f MB (target <= 2 MB); page built in "
                "%.1f ms, pictures read, page built and written whole in %.1f ms (medians of 21; "
                "target <= 100 ms)\n",
                results.size(), pictures, double(size) / 1e6, Median(built), Median(times));
    return 0;
}
