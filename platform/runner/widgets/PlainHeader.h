#pragma once

// A view's header that measures its sections in the font it draws them in. Qt's own header
// measures every section in bold, to leave room for a highlighted (bold) section, which the
// runner's views never show; that measurement alone loaded a bold face at start-up (a font
// file, its shaping tables, its glyphs: a quarter of a megabyte) that the first frame does
// not draw. A section whose model gives it a font (the bold column of the window's own
// density) is measured in that font, as it is drawn.

#include <QHeaderView>

namespace GUITestRunner {

class TPlainHeader : public QHeaderView {
public:
    // Set up as a tree view's own header: movable sections, the last stretched, labels at
    // the left.
    explicit TPlainHeader(QWidget* parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace GUITestRunner
