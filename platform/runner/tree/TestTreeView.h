#pragma once

// The view of the test tree: a QTreeView that repaints a block of changed check boxes by
// the band of rows it covers on screen, so Select all costs the rows shown, not the rows
// changed.

#include <QTreeView>

namespace GUITestRunner {

class TTestTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};

} // namespace GUITestRunner
