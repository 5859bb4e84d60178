#pragma once

// The Pictures pane: the forms the selected test closed, each at its real pixel size (one
// column per density when there are several, side by side), the overlay of bounds and size
// constraints one toggle away, and the test's layout warnings in their parts.

#include "platform/runner/run/WindowPictures.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QTreeWidget;

namespace GUITestRunner {

class TPicturesPane : public QWidget {
public:
    enum TWarningColumn { FormColumn, ControlColumn, DensityColumn, ProblemColumn, PixelsColumn };

    explicit TPicturesPane(int pixelsPerInch, QWidget* parent = nullptr);

    // Shows the forms the test at `path` closed, from every density's set, the window's
    // own density (`ownDensity`) marked when there are several. False, showing nothing,
    // when no set holds a picture of the test.
    bool ShowTest(const TPictureSets& sets, const std::string& path, int ownDensity);
    // One line in place of the pictures: why there are none.
    void ShowLine(const QString& line);

    // Puts the pane's controls in the Tab order right after `before`.
    void FollowInTabOrder(QWidget* before);

    QCheckBox* OverlayToggle() const { return overlay_; }
    QLabel* Line() const { return line_; }
    // The layout warnings of the test shown (made with the pictures' area, on first use).
    QTreeWidget* Warnings();
    // The pictures shown now: density by density, left to right, each density's forms
    // from the top.
    std::vector<QLabel*> PictureLabels() const;

private:
    struct TShown {
        QImage Picture;
        QImage Overlay;
        QLabel* Label = nullptr;
    };
    void Clear();
    void ShowOverlay(bool on);
    // The pictures' area and the warnings below them: hidden until a test's pictures show,
    // so they are made then, not while the window builds its first frame.
    void MakeArea();
    int Scaled(int pixels) const;

    int ppi_;
    QLabel* title_;
    QCheckBox* overlay_;
    QLabel* legend_;
    QLabel* line_;
    QScrollArea* scroll_ = nullptr; // null until MakeArea
    QSplitter* split_ = nullptr;    // the pictures above the warnings
    QLabel* noWarnings_ = nullptr;
    QTreeWidget* warnings_ = nullptr;
    QWidget* tabBefore_ = nullptr; // the area follows the overlay toggle, which follows it
    std::vector<TShown> shown_;
};

} // namespace GUITestRunner
