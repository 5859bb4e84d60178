#pragma once

// What an HTML report shows, for one density or several: per density, the outcome and time
// of each test, its failures, and the pictures of the forms its tests showed. Plain values,
// so that a run at one density fills it from its result and a run over several densities
// can fill it from what each child process reported.

#include "platform/testing/TestFramework.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace report {

enum class TOutcome { Passed, Failed, Error, NotRun };

struct TProblem {
    bool IsError = false;
    std::string Class;
    std::string Message;
    std::string Place; // "suite/scalingTests.cpp:38", or empty
};

struct TTestRow {
    std::string Path; // "TTestUnitAppl.TestScaleLabel"
    TOutcome Outcome = TOutcome::NotRun;
    double Milliseconds = 0;
    std::vector<TProblem> Problems;
};

// The largest picture file the program reads back, a reference or a child's picture: a form's
// picture is a few kilobytes, 1.5 MB at 2400 ppi; anything far larger is not one of ours.
inline constexpr std::size_t MaxPictureFileSize = 64 << 20;

// One form as one test left it, at one density.
struct TFormPicture {
    std::string TestPath;
    std::string Form; // the form's class
    int Width = 0;
    int Height = 0;
    std::string Png;                   // the picture, PNG bytes (empty when none could be taken)
    std::string OverlayPng;            // the same with bounds and constraints drawn over it
    std::string DiffPng;               // against the reference, when one differed
    std::vector<std::string> Warnings; // the layout checks' sentences
    std::string Reference;             // what comparing with the reference found, or empty
    bool ReferenceFailed = false;
};

struct TDensityRun {
    int Density = 0;
    // Why this density's run broke (a child that crashed or timed out), or empty.
    std::string Problem;
    std::vector<TTestRow> Tests;
    std::vector<TFormPicture> Pictures;
};

// A PNG picture's width and height as its header (the IHDR chunk) gives them; nothing when
// the bytes are no PNG.
std::optional<std::pair<int, int>> PngSize(std::string_view png);

// The rows of a run at one density from its result, in the order the tests ran. Paths in
// `chosen` that have no record (the run stopped first) are added as not run.
std::vector<TTestRow> RowsOf(const TestFramework::TTestResult& result,
                             const std::vector<std::string>& chosen = {});

} // namespace report
