#pragma once

// The runner window's widgets and how they are laid out: the filter field and test tree
// above the
// counters, progress bar, failure list and message pane, with a status line below. Sizes
// that are not derived from the font follow the screen's density.

#include "platform/runner/settings/SettingsGeometry.h"
#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureView.h"
#include "platform/runner/widgets/RunProgressBar.h"
#include "platform/runner/widgets/StatusLine.h"

class QLabel;
class QLineEdit;
class QMainWindow;
class QSplitter;
class QFileDialog;
class QTreeView;

namespace GUITestRunner {

// The window's default size at 96 pixels per inch.
inline constexpr int DefaultWidth = 900;
inline constexpr int DefaultHeight = 680;
// Qt's own file dialog at 96 ppi: its size, and its columns (name, size, type, date).
inline constexpr int FileDialogWidth = 720;
inline constexpr int FileDialogHeight = 420;
inline constexpr int FileDialogColumns[] = {240, 80, 110, 150};
// The rows of tests the tree shows at the window's smallest size.
inline constexpr int MinimumTreeRows = 4;
// The tree's Time column at 96 pixels per inch.
inline constexpr int DurationColumnWidth = 80;

struct TRunnerLayout {
    // The search field above the tree: it filters the tree as the user types.
    QLineEdit* Filter = nullptr;
    QTreeView* Tree = nullptr;
    QSplitter* TreeSplitter = nullptr;   // the tree above the results
    QSplitter* ResultSplitter = nullptr; // the failure list above the message pane
    TRunProgressBar* Progress = nullptr;
    QLabel* TestsCounter = nullptr;
    QLabel* RunCounter = nullptr;
    QLabel* FailuresCounter = nullptr;
    QLabel* ErrorsCounter = nullptr;
    QLabel* ElapsedTime = nullptr;
    // The window's state ("Ready", a run's summary, a settings problem): a permanent part
    // of the status bar, so that a menu's hints never wipe it.
    TStatusLine* Status = nullptr;
    // "3 of 8 tests selected": how many tests the next run executes.
    QLabel* SelectionCount = nullptr;
};

// Builds the widgets into `window` (which owns them) around the model and failure view.
TRunnerLayout BuildRunnerLayout(QMainWindow& window, TTestTreeModel& model, TFailureView& failures,
                                int pixelsPerInch);

// Sizes Qt's own file dialog and its columns for the density (no larger ones shrink), no
// larger than its screen's available area with a frame; a desktop's native dialog is left
// alone.
void FitFileDialog(QFileDialog& dialog, int pixelsPerInch);
// The same in a given available area.
void FitFileDialog(QFileDialog& dialog, int pixelsPerInch, const TScreenArea& area);

// "h:mm:ss.zzz"
QString ElapsedText(qint64 ms);

} // namespace GUITestRunner
