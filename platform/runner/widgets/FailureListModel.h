#pragma once

// The rows of the failure list: one per listed failure or error, its cells as text, in the
// order the user sorted them (run order until then). A table model of our own rather than
// an item widget: the failure view holds the records, and the list shows them.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <array>
#include <cstddef>
#include <vector>

namespace GUITestRunner {

class TFailureListModel : public QAbstractTableModel {
public:
    static constexpr int ColumnCount = 6;
    using TCells = std::array<QString, ColumnCount>;

    struct TRow {
        TCells Cells;
        QIcon Lamp;             // before the first cell
        QString Outcome;        // the lamp in words ("failed", "error"), for a screen reader
        std::size_t Record = 0; // its index in the view's records (Qt::UserRole of column 0)
        double DurationMs = 0;  // what the time column sorts by
        int Density = 0;        // what the density column sorts by
        std::array<bool, ColumnCount> Cut{}; // cells too narrow for their text
    };

    // `headers`: the columns' names. The time column aligns right and, as the density
    // column, sorts by number.
    TFailureListModel(const TCells& headers, int timeColumn, int densityColumn,
                      QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the cell's text; Decoration: the lamp (column 0); AccessibleText: the first
    // cell with the lamp in words ("TestX, failed"); ToolTip: the text of a cut cell;
    // TextAlignment; UserRole: the record (column 0), the time and the density (their
    // columns).
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Stable, and the current and selected rows follow their rows. The time and the density
    // sort by number; the other columns by text.
    void sort(int column, Qt::SortOrder order) override;

    void Append(std::vector<TRow> rows);
    void Clear();
    const TRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // Marks which cells of a row are too narrow for their text.
    void SetCut(int row, const std::array<bool, ColumnCount>& cut);
    const QString& Header(int column) const { return headers_[static_cast<std::size_t>(column)]; }

private:
    TCells headers_;
    int timeColumn_;
    int densityColumn_;
    std::vector<TRow> rows_;
};

} // namespace GUITestRunner
