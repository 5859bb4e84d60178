#pragma once

// The Pictures pane's place in the runner window: a splitter part to the right of the test
// tree, so the selected test and its forms are side by side and the failure list below keeps
// the whole width; shown or hidden from the View menu, its share of the width kept while it
// is hidden so that the settings save the size it will come back with.

#include "platform/runner/widgets/PicturesPane.h"

#include <vector>

class QSplitter;

namespace GUITestRunner {

class TPicturesPart {
public:
    // Puts the upper part of `treeSplitter` (the filter and tree) and a new pane side by
    // side, half of `width` each.
    TPicturesPart(QSplitter& treeSplitter, int width, int pixelsPerInch);

    TPicturesPane& Pane() const { return *pane_; }
    void SetShown(bool shown);
    // The splitter's sizes; while the pane is hidden, those it had when last shown.
    std::vector<int> Sizes() const;
    // Saved sizes (two, not both 0); others are ignored.
    void SetSizes(const std::vector<int>& sizes);

private:
    QSplitter* splitter_;
    TPicturesPane* pane_;
    std::vector<int> shownSizes_;
};

} // namespace GUITestRunner
