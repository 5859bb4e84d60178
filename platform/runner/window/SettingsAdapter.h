#pragma once

// The runner window's side of its settings: what the window shows now, as
// TRunnerSettings, and saved settings put back on the window. Geometry is kept with the
// density it was measured at, so that a file saved at one density opens right at another.

#include "platform/runner/settings/SettingsGeometry.h"
#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/runner/window/PicturesPart.h"
#include "platform/runner/window/RunnerLayout.h"
#include "platform/ui/Forms.h"

#include <vector>

namespace GUITestRunner {

// The parts of the window that settings speak of.
struct TSettingsParts {
    ui::TForm& Form;
    const TRunnerLayout& Layout;
    TFailureView& Failures;
    TTestTreeModel& Model;
    TPicturesPart& Pictures;
};

// The window's settings now. While the message pane is hidden its splitter reports 0
// for it; `shownPaneSizes` are the sizes it had when last shown, and are saved instead.
TRunnerSettings CaptureSettings(const TSettingsParts& parts, const TRunnerOptions& options,
                                const std::vector<int>& shownPaneSizes, int pixelsPerInch);

// Puts saved placement, pane sizes and column widths on the window (they are first
// carried to `pixelsPerInch` when they were saved at another density). Without a saved
// placement the window gets its default size for the density, centred. Either way it
// lands where the user can reach it.
void ApplyGeometry(const TSettingsParts& parts, const TRunnerSettings& settings, int pixelsPerInch);

// The window's default placement: its default size at the density, centred on `screen`.
TPlacement DefaultPlacement(int pixelsPerInch, const TScreenArea& screen);

// The check boxes from a saved selection; nodes it does not name keep their default.
void ApplySelection(TTestTreeModel& model, const TRunnerSettings& settings);

} // namespace GUITestRunner
