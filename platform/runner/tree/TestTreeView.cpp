#include "platform/runner/tree/TestTreeView.h"

#include <QAccessible>

namespace GUITestRunner {

// Qt's view measures every row of a changed block to find what to repaint and refreshes
// each row's height and children: about 0.2 us a row, 20 ms when Select all changes
// 100,000. A check box changes neither height nor children, and the block's rows lie
// between its first and its last on screen, so the band between them is enough.
void TTestTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    const bool boxesOnly = roles.size() == 1 && roles.front() == Qt::CheckStateRole;
    // A screen reader hears each change from Qt's own path.
    if (!boxesOnly || topLeft.row() == bottomRight.row() || QAccessible::isActive()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QModelIndex parent = topLeft.parent();
    const bool underRoot = !parent.isValid() || parent == rootIndex();
    if (!underRoot && !isExpanded(parent)) {
        return; // under a collapsed suite: none of it is on screen
    }
    const QRect first = visualRect(topLeft);
    const QRect last = visualRect(bottomRight);
    if (!first.isNull() && !last.isNull()) {
        const QRect band(0, first.top(), viewport()->width(), last.bottom() - first.top() + 1);
        viewport()->update(band.intersected(viewport()->rect()));
    } else if (underRoot || !visualRect(parent).isNull()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles); // rows hidden one by one
    }
}

} // namespace GUITestRunner
