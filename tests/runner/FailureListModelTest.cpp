/*
 * Checks that a table of failures sorts by value, keeps track of its cells through a sort and
 * offers tooltips only where asked. Each test gets a fresh model of four rows, two of them named
 * a, with record numbers in the order of appending. Sorting moves rows, so a test that needs one
 * particular failure follows it by its record number or by an index the model keeps up to date.
 */
#include "platform/runner/widgets/FailureListModel.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QPersistentModelIndex>

#include <string>
#include <vector>

using GUITestRunner::TFailureListModel;

namespace {

constexpr int Time = 3;
constexpr int Density = 4;

TFailureListModel::TRow Row(const char* test, double ms, int density = 0) {
    TFailureListModel::TRow row;
    row.Cells = {test,
                 "E",
                 "message",
                 QString("%1 ms").arg(ms),
                 density > 0 ? QString("%1 ppi").arg(density) : QString(),
                 "place"};
    // The raw numbers go in beside the formatted cells because text sorts differently: "10 ms"
    // would come before "9 ms". A density of 0 means none and shows as an empty cell.
    row.DurationMs = ms;
    row.Density = density;
    return row;
}

// The tests' names from the top row down.
std::string Order(const TFailureListModel& model) {
    std::string order;
    for (int row = 0; row < model.rowCount(); ++row) {
        order += (row > 0 ? " " : "") + model.index(row, 0).data().toString().toStdString();
    }
    return order;
}

class FailureListModel : public ::testing::Test {
protected:
    FailureListModel() {
        std::vector<TFailureListModel::TRow> rows = {Row("b", 9, 144), Row("a", 10, 96),
                                                     Row("c", 9.5), Row("a", 2, 192)};
        for (std::size_t record = 0; record < rows.size(); ++record) {
            rows[record].Record = record;
        }
        model.Append(std::move(rows));
    }

    TFailureListModel model{
        {"Test", "Exception", "Message", "Time", "Density", "Place"}, Time, Density};
};

} // namespace

TEST_F(FailureListModel, SortsTimesAndDensitiesByNumberAndTextByText) {
    struct TCase {
        int Column;
        Qt::SortOrder Order;
        const char* Expected;
    };
    // "10 ms" after "9.5 ms", a missing density first; equal names keep their order.
    for (const TCase& c :
         {TCase{Time, Qt::AscendingOrder, "a b c a"}, TCase{Time, Qt::DescendingOrder, "a c b a"},
          TCase{Density, Qt::AscendingOrder, "c a b a"}, TCase{0, Qt::AscendingOrder, "a a b c"},
          TCase{0, Qt::DescendingOrder, "c b a a"}}) {
        // Each sort starts from the order the one before it left. Density ascending puts the a of
        // 96 ppi above the a of 192, and the sort by name must then keep them so.
        model.sort(c.Column, c.Order);
        EXPECT_EQ(Order(model), c.Expected) << c.Column << " " << c.Order;
    }
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.index(0, 0).data(Qt::UserRole).toULongLong(), 1u) << "stable: record 1 first";
}

TEST_F(FailureListModel, TheCurrentRowFollowsItsFailureWhenSorted) {
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(2, Time), QItemSelectionModel::SelectCurrent);
    const QPersistentModelIndex kept(model.index(0, 0)); // "b"
    // Descending, the times run 10, 9.5, 9, 2: c moves from row 2 to row 1 and b from row 0 to row
    // 2, and both indexes must move with them.
    model.sort(Time, Qt::DescendingOrder);
    EXPECT_EQ(selection.currentIndex().data().toString(), "9.5 ms");
    EXPECT_EQ(selection.currentIndex().column(), Time);
    EXPECT_EQ(kept.data().toString(), "b");
    EXPECT_EQ(selection.currentIndex().sibling(selection.currentIndex().row(), 0).data(), "c");
}

TEST_F(FailureListModel, ShowsACutCellsTextAsItsTooltipOnly) {
    EXPECT_FALSE(model.index(1, 2).data(Qt::ToolTipRole).isValid());
    // One flag per column: only column 2 is marked as cut, so column 0 of the same row still gives
    // no tooltip.
    model.SetCut(1, {false, false, true, false, false, false});
    EXPECT_EQ(model.index(1, 2).data(Qt::ToolTipRole).toString(), "message");
    EXPECT_FALSE(model.index(1, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.index(1, Time).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.headerData(Time, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}
