/*
 * Keeps the failure rows in one vector whose order is the order on screen. Append adds a batch at
 * the end without sorting it; sort rearranges the vector itself and moves the view's persistent
 * indexes along. A row's number therefore changes with a sort, while its Record stays and leads
 * back to the failure it was made from.
 */
#include "platform/runner/widgets/FailureListModel.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace GUITestRunner {

TFailureListModel::TFailureListModel(const TCells& headers, int timeColumn, int densityColumn,
                                     QObject* parent)
    : QAbstractTableModel(parent)
    , headers_(headers)
    , timeColumn_(timeColumn)
    , densityColumn_(densityColumn) {}

int TFailureListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TFailureListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TFailureListModel::data(const QModelIndex& index, int role) const {
    // Past this check the row and column are within range, so the unchecked lookups below hold.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TRow& row = Row(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return row.Cells[column];
    case Qt::DecorationRole:
        return column == 0 ? QVariant(row.Lamp) : QVariant();
    case Qt::AccessibleTextRole:
        return column == 0 && !row.Outcome.isEmpty()
                   ? QVariant(row.Cells[column] + QStringLiteral(", ") + row.Outcome)
                   : QVariant();
    case Qt::ToolTipRole:
        return row.Cut[column] ? QVariant(row.Cells[column]) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == timeColumn_ ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                             : QVariant();
    case Qt::UserRole:
        if (column == 0) {
            return QVariant::fromValue<qulonglong>(row.Record);
        }
        if (index.column() == timeColumn_) {
            return row.DurationMs;
        }
        return index.column() == densityColumn_ ? QVariant(row.Density) : QVariant();
    default:
        return {};
    }
}

QVariant TFailureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return headers_[static_cast<std::size_t>(section)];
    }
    if (role == Qt::TextAlignmentRole && section == timeColumn_) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

void TFailureListModel::sort(int column, Qt::SortOrder order) {
    // A column outside the table, such as Qt's -1 for no sorting, leaves the rows as they are.
    if (column < 0 || column >= ColumnCount) {
        return;
    }
    const auto cell = static_cast<std::size_t>(column);
    const auto less = [&](const TRow& a, const TRow& b) {
        if (column == timeColumn_) {
            return a.DurationMs < b.DurationMs;
        }
        if (column == densityColumn_) {
            return a.Density < b.Density;
        }
        // Compares character codes, not numbers or a language's alphabet: "10" comes before "9"
        // and "B" before "a".
        return a.Cells[cell] < b.Cells[cell];
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> byRank(rows_.size());
    std::iota(byRank.begin(), byRank.end(), 0);
    // Descending swaps the operands instead of reversing the result, so equal rows keep their
    // present order both ways. Rows A, B, C with times 5, 9, 5 become A, C, B ascending and B, A,
    // C descending.
    std::stable_sort(byRank.begin(), byRank.end(), [&](int a, int b) {
        const TRow& left = rows_[static_cast<std::size_t>(a)];
        const TRow& right = rows_[static_cast<std::size_t>(b)];
        return order == Qt::AscendingOrder ? less(left, right) : less(right, left);
    });
    std::vector<TRow> sorted;
    sorted.reserve(rows_.size());
    // The inverse of byRank, from old row to new. With byRank {2, 0, 1}, old row 2 moves to 0, row
    // 0 to 1 and row 1 to 2.
    std::vector<int> newRowOf(rows_.size());
    for (std::size_t at = 0; at < byRank.size(); ++at) {
        newRowOf[static_cast<std::size_t>(byRank[at])] = static_cast<int>(at);
        sorted.push_back(std::move(rows_[static_cast<std::size_t>(byRank[at])]));
    }
    rows_ = std::move(sorted);
    // These indexes still carry the old row numbers. They must be changed before layoutChanged, or
    // the selection would stay at its position and land on another failure.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.push_back(
            this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFailureListModel::Append(std::vector<TRow> rows) {
    // An empty batch would announce a range whose last row precedes its first. Two rows added to
    // three are announced as 3 to 4.
    if (rows.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (TRow& row : rows) {
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

void TFailureListModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Sends no dataChanged: the flags are read only when a tooltip is asked for. The row must exist,
// as it is not checked here.
void TFailureListModel::SetCut(int row, const std::array<bool, ColumnCount>& cut) {
    rows_[static_cast<std::size_t>(row)].Cut = cut;
}

} // namespace GUITestRunner
