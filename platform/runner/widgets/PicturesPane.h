#pragma once

// The Pictures pane: the forms the selected test closed, one density at a time (a tab per
// density when there are several, the window's own first on view and marked), each form
// scaled down to fit the pane or at its real pixel size (one toggle or Ctrl+0 away), the
// overlay of bounds and size constraints one toggle away, and the test's layout warnings
// in a splitter part of their own below the pictures.

#include "platform/runner/run/WindowPictures.h"

#include <QImage>
#include <QKeyCombination>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QTabBar;
class QTreeWidget;
class QVBoxLayout;

namespace GUITestRunner {

class TFormPictureLabel;

// The pane's keys, which work wherever the focus is in the window while the pane shows:
// 100 % on and off, and Alt with 1 to 9 for the densities' tabs.
inline constexpr QKeyCombination ActualSizeKey(Qt::CTRL, Qt::Key_0);
inline constexpr Qt::Modifier DensityTabModifier = Qt::ALT;
inline constexpr int DensityTabKeys = 9;

class TPicturesPane : public QWidget {
public:
    enum TWarningColumn { FormColumn, ControlColumn, DensityColumn, ProblemColumn, PixelsColumn };

    explicit TPicturesPane(int pixelsPerInch, QWidget* parent = nullptr);

    // Shows the forms the test at `path` closed, from every density's set. With several
    // densities, the one the user chose last is on view if the test has it, else the
    // window's own (`ownDensity`, marked), else the lowest. False, showing nothing, when no
    // set holds a picture of the test. `outcome` gives the test's outcome at a density in
    // words ("failed"), which each caption adds for a screen reader.
    bool ShowTest(const TPictureSets& sets, const std::string& path, int ownDensity,
                  const std::function<QString(int density)>& outcome = {});
    // One line in place of the pictures: why there are none.
    void ShowLine(const QString& line);

    // Puts the pane's controls in the Tab order right after `before`.
    void FollowInTabOrder(QWidget* before);

    QCheckBox* OverlayToggle() const { return overlay_; }
    // On: every picture at its real pixel size, with scroll bars; off: scaled down to fit.
    QCheckBox* ActualSizeToggle() const { return actual_; }
    // One tab per density the test was pictured at, in density order; hidden for one.
    QTabBar* DensityTabs() const { return tabs_; }
    QLabel* Line() const { return line_; }
    // "62 %" while the picture on view is scaled down to fit; empty at its real size.
    QLabel* Zoom() const { return zoom_; }
    // The layout warnings of the test shown (made with the pictures' area, on first use).
    QTreeWidget* Warnings();
    // The pictures' viewport (null until the first pictures show).
    QScrollArea* PicturesArea() const { return scroll_; }
    // The density on view, 0 when no pictures show.
    int ShownDensity() const;
    // The pictures of the test shown, density by density in density order (only the
    // density on view is visible), each density's forms from the top. Each label holds its
    // picture at full size; it draws it fitted or at 100 %.
    std::vector<QLabel*> PictureLabels() const;
    // The part of `label` the picture is drawn in now.
    static QRect DrawnRect(const QLabel& label);

private:
    struct TShown {
        QImage Picture;
        QImage Overlay;
        TFormPictureLabel* Label = nullptr;
    };
    struct TPage {
        int Density = 0;
        QWidget* Widget = nullptr;
    };
    void MakeHeader(QVBoxLayout& layout); // the path, the toggles and the densities' tabs
    void MakeKeys();
    void Clear();
    // ShowTest's steps: a density's page and tab, a form's caption and picture, its
    // warnings, the tab on view, and the rest of the pane around the pictures.
    QVBoxLayout* AddPage(QVBoxLayout& pagesLayout, int density, int ownDensity);
    void AddForm(QVBoxLayout& rows, const TestFramework::TPictureRecord& shot, int density,
                 bool ownMarked, const std::function<QString(int density)>& outcome);
    void AddWarnings(const TestFramework::TPictureRecord& shot, int density);
    int TabToShow(int ownDensity) const;
    void ShowAround(const std::string& path);
    void ShowOverlay(bool on);
    void ShowActualSize(bool on);
    void ShowDensityAt(int tab);
    // The fitted scale of the pictures on view, beside the 100 % toggle.
    void UpdateZoom();
    // The warnings' part as tall as they are, until the user moves the line above them.
    void FitWarnings();
    // The pictures' area and the warnings below them: hidden until a test's pictures show,
    // so they are made then, not while the window builds its first frame.
    void MakeArea();
    int Scaled(int pixels) const;

    int ppi_;
    QLabel* title_;
    QLabel* zoom_;
    QCheckBox* actual_;
    QCheckBox* overlay_;
    QTabBar* tabs_;
    QLabel* line_;
    QScrollArea* scroll_ = nullptr; // null until MakeArea
    QSplitter* split_ = nullptr;    // the pictures above the warnings
    QLabel* noWarnings_ = nullptr;
    QTreeWidget* warnings_ = nullptr;
    QWidget* tabBefore_ = nullptr; // the pane's controls follow it
    std::vector<TShown> shown_;
    std::vector<TPage> pages_;
    int chosen_ = 0;             // the density the user chose last; 0 until a choice
    bool showing_ = false;       // pages are being made: tab changes are not the user's
    bool warningsMoved_ = false; // the user moved the line above the warnings
};

} // namespace GUITestRunner
