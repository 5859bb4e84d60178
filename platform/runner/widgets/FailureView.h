#pragma once

// The list of a run's failures and errors, with the pane that shows the full message of
// the one selected. The list names each exception's class plainly ("ETestFailure");
// the pane gives the full name, the place and the whole message. A cell too narrow for
// its text gets the text as its tooltip; the list's context menu copies a row or all.

#include "platform/runner/tree/TestTreeModel.h"
#include "platform/runner/widgets/FailureListModel.h"
#include "platform/testing/TestFramework.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QPlainTextEdit;
class QTreeView;
class QWidget;

namespace GUITestRunner {

// One failure or error of a run, with the tree node of its test (-1: none), the
// test's time (negative until the test has finished) and the density it ran at (0: the
// window's own, in a run at one density).
struct TFailureRecord {
    TestFramework::TTestFailure Failure;
    int Node = -1;
    double DurationMs = -1;
    int Density = 0;
};

class TFailureView {
public:
    // The density column shows only after a run at several densities; it comes after the
    // time so that widths saved before it existed still fit their columns.
    enum TColumn {
        TestColumn,
        ExceptionColumn,
        MessageColumn,
        TimeColumn,
        DensityColumn,
        PlaceColumn
    };
    // The list's columns at 96 pixels per inch; the last one (the place) stretches and
    // keeps room for a typical place ("suite/scalingTests.cpp:28") at the default size.
    static constexpr int DefaultColumnWidths[] = {180, 120, 260, 80, 70};

    TFailureView(const TTestTreeModel& model, int pixelsPerInch);
    // Takes the stand-in along: it calls back here when reached.
    ~TFailureView();
    TFailureView(const TFailureView&) = delete;
    TFailureView& operator=(const TFailureView&) = delete;
    QTreeView* List() const { return list_; }
    // Makes the first row the current one when none is.
    void SelectFirstIfNone();
    // The message pane, made (in its stand-in's place) on first use.
    QPlainTextEdit* Pane();
    // The message pane as laid out: until it is needed, a stand-in that looks the same.
    QWidget* PaneWidget() const;

    // Empties the list, the pane and the records.
    void Clear();
    // Shows or hides the density column.
    void ShowDensityColumn(bool shown);
    std::vector<TFailureRecord>& Records() { return records_; }
    const std::vector<TFailureRecord>& Records() const { return records_; }
    // Adds the records not yet listed whose test has finished (so their time is known).
    void AddPending();
    // The record of the selected entry, or null.
    const TFailureRecord* Selected() const;
    // Shows the selected entry's full text in the pane.
    void ShowSelected();
    // Sorts the list by a column (a click on its header does; the time, slowest first).
    void SortBy(int column, Qt::SortOrder order);
    // Sets a tooltip on exactly the cells whose text does not fit.
    void UpdateToolTips();

    // Widths of the columns that do not stretch (but the density column), and setting them (saved
    // settings); a shorter list, saved before a column was added, sets the columns it names.
    std::vector<int> ColumnWidths() const;
    void SetColumnWidths(const std::vector<int>& widths);

    static QString PaneText(const TFailureRecord& record, const std::string& path);
    // A row's cells joined by tabs; every row as shown, under a line of the column names.
    QString RowText(int row) const;
    QString AllText() const;

private:
    // The same for the rows from `first` on.
    void UpdateToolTips(int first);

    const TTestTreeModel& model_;
    TFailureListModel rows_;
    QTreeView* list_;
    QPointer<QWidget> standIn_;
    QPlainTextEdit* pane_ = nullptr;
    std::vector<TFailureRecord> records_;
    std::size_t listed_ = 0;
    bool fixedFontSet_ = false;
};

} // namespace GUITestRunner
