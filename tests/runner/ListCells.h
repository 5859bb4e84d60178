#pragma once

// The failure list as the window tests read it: a cell as shown, and making a row the
// current one, as a click on it does.

#include <QAbstractItemModel>
#include <QString>
#include <QTreeView>

inline QString Cell(const QTreeView* list, int row, int column, int role = Qt::DisplayRole) {
    return list->model()->index(row, column).data(role).toString();
}

inline void SelectRow(QTreeView* list, int row) {
    list->setCurrentIndex(list->model()->index(row, 0));
}
