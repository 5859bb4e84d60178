#include "platform/runner/window/PicturesPart.h"

#include <QSplitter>

namespace GUITestRunner {

TPicturesPart::TPicturesPart(QSplitter& treeSplitter, int width, int pixelsPerInch)
    : splitter_(new QSplitter(Qt::Horizontal))
    , pane_(new TPicturesPane(pixelsPerInch)) {
    splitter_->setObjectName("PicturesSplitter");
    // The tree's stretch is its size policy's: the new part takes it over.
    QWidget* tree = treeSplitter.widget(0);
    const QSizePolicy policy = tree->sizePolicy();
    treeSplitter.insertWidget(0, splitter_);
    splitter_->addWidget(tree);
    splitter_->addWidget(pane_);
    splitter_->setSizePolicy(policy);
    splitter_->setChildrenCollapsible(false);
    // The width a larger window adds goes to the pictures: the tree's names are short, the
    // forms are not.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Half each at the default size.
    const int half = width / 2;
    shownSizes_ = {half, width - half};
    splitter_->setSizes({half, width - half});
}

void TPicturesPart::SetShown(bool shown) {
    const bool hidden = pane_->isHidden();
    if (!shown && !hidden) {
        // Read before the pane hides, while the splitter still gives it a width.
        const QList<int> sizes = splitter_->sizes();
        shownSizes_.assign(sizes.begin(), sizes.end());
    }
    pane_->setVisible(shown);
    if (shown && hidden) {
        splitter_->setSizes({shownSizes_[0], shownSizes_[1]});
    }
}

std::vector<int> TPicturesPart::Sizes() const {
    if (pane_->isHidden()) {
        return shownSizes_;
    }
    const QList<int> sizes = splitter_->sizes();
    return {sizes.begin(), sizes.end()};
}

void TPicturesPart::SetSizes(const std::vector<int>& sizes) {
    // Added as long long, since two large saved values could overflow an int. {0, 0} is refused,
    // {300, 0} is kept.
    if (sizes.size() != 2 || sizes[0] + static_cast<long long>(sizes[1]) <= 0) {
        return;
    }
    shownSizes_ = sizes;
    if (!pane_->isHidden()) {
        splitter_->setSizes({sizes[0], sizes[1]});
    }
}

} // namespace GUITestRunner
