/*
 * Shows a run's failures as table rows and the selected one in full in a text pane. The records
 * are filled in from outside; AddPending makes rows of those not yet listed, and each row carries
 * its record's index, by which Selected finds the way back. Clear must empty rows, records and the
 * listed count together, or rows and records no longer match.
 */
#include "platform/runner/FailureView.h"

#include "platform/runner/StatusLamps.h"
#include "platform/system/MulDiv.h"
#include "platform/system/SysUtils.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace GUITestRunner {

using TestFramework::TFailureKind;
using TestFramework::TTestFailure;

namespace {

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

TTestStatus StatusOf(const TTestFailure& failure) {
    return failure.Kind == TFailureKind::Failure ? TTestStatus::Failed : TTestStatus::Error;
}

} // namespace

TFailureView::TFailureView(const TTestTreeModel& model, int pixelsPerInch)
    : model_(model)
    , list_(new QTreeWidget)
    , pane_(new QPlainTextEdit) {
    list_->setObjectName("FailureList");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({"Test", "Exception", "Message", "Place"});
    list_->header()->setStretchLastSection(true);
    list_->setIconSize(IconSizeAt(pixelsPerInch));
    std::vector<int> widths;
    for (int width : DefaultColumnWidths) {
        // Scales from 96 pixels per inch: a width of 100 becomes 150 at 144. A density of zero or
        // less counts as 96, which leaves the width as it is.
        widths.push_back(sys::MulDiv(width, pixelsPerInch > 0 ? pixelsPerInch : 96, 96));
    }
    SetColumnWidths(widths);

    pane_->setObjectName("MessagePane");
    pane_->setReadOnly(true);
    // The fixed-pitch font is looked up when the first message shows, not at start-up:
    // the empty pane shows only its placeholder.
    pane_->setPlaceholderText("Select a failure or error to see its full message.");
}

void TFailureView::Clear() {
    list_->clear();
    pane_->clear();
    records_.clear();
    // Without this the next run's first records would count as listed already and get no rows.
    listed_ = 0;
}

// Cheap to call often during a run: with five records of which three are listed, it adds rows for
// indexes 3 and 4 only. The new rows go in with one call.
void TFailureView::AddPending() {
    QList<QTreeWidgetItem*> items;
    for (; listed_ < records_.size(); ++listed_) {
        const TTestFailure& failure = records_[listed_].Failure;
        // simplified() folds line breaks and runs of spaces, so a message of several lines fits
        // one row; the pane shows it unfolded.
        auto* item = new QTreeWidgetItem(QStringList{
            FromStd(failure.TestName), FromStd(sys::PlainClassName(failure.ExceptionClass)),
            FromStd(failure.Message).simplified(), FromStd(failure.LocationText())});
        item->setIcon(0, StatusLamp(StatusOf(failure)));
        // The index, not a pointer, so the row stays right when the growing record list moves its
        // elements.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(listed_));
        items.push_back(item);
    }
    if (!items.empty()) {
        list_->addTopLevelItems(items);
        for (QTreeWidgetItem* item : items) {
            UpdateToolTips(*item);
        }
    }
}

// The pointer leads into records_, so use it at once: adding records or Clear can make it invalid.
// Null when no row is current or its index has no record.
const TFailureRecord* TFailureView::Selected() const {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) {
        return nullptr;
    }
    const auto index = item->data(0, Qt::UserRole).toULongLong();
    return index < records_.size() ? &records_[index] : nullptr;
}

QString TFailureView::PaneText(const TFailureRecord& record, const std::string& path) {
    const TTestFailure& failure = record.Failure;
    QString text = FromStd(path) + '\n';
    text += failure.Kind == TFailureKind::Failure ? "Failure: " : "Error: ";
    text += FromStd(failure.ExceptionClass) + '\n';
    if (failure.HasLocation()) {
        text += "At: " + FromStd(failure.LocationText()) + '\n';
    }
    return text + '\n' + FromStd(failure.Message);
}

void TFailureView::ShowSelected() {
    const TFailureRecord* record = Selected();
    if (!record) {
        pane_->clear();
        return;
    }
    if (!fixedFontSet_) {
        pane_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        fixedFontSet_ = true;
    }
    // A negative Node means the record belongs to no tree node; the failure's own test name then
    // stands in for the path.
    const std::string path =
        record->Node >= 0 ? model_.Path(record->Node) : record->Failure.TestName;
    pane_->setPlainText(PaneText(*record, path));
}

void TFailureView::UpdateToolTips() {
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        UpdateToolTips(*list_->topLevelItem(row));
    }
}

// Only cut text gets a tool tip; the empty string takes away one left from a narrower column. With
// a focus margin of 3, a first column 200 wide and a 16 pixel icon, the room is 200 - 10 - 20 =
// 170.
void TFailureView::UpdateToolTips(QTreeWidgetItem& item) {
    const QFontMetrics metrics(list_->font());
    // Room the view's style takes around a cell's text: margins, and the lamp in column 0.
    const int margins = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2);
    for (int column = 0; column < list_->columnCount(); ++column) {
        const QString text = item.text(column);
        int room = list_->header()->sectionSize(column) - margins;
        if (column == 0) {
            room -= list_->iconSize().width() + 4;
        }
        const bool cut = metrics.horizontalAdvance(text) > room;
        item.setToolTip(column, cut ? text : QString());
    }
}

// Leaves out the last column, which stretches to fill the view: four columns give three widths.
// SetColumnWidths expects that same count.
std::vector<int> TFailureView::ColumnWidths() const {
    std::vector<int> widths;
    for (int column = 0; column + 1 < list_->columnCount(); ++column) {
        widths.push_back(list_->columnWidth(column));
    }
    return widths;
}

// A list of the wrong length is ignored as a whole; within a fitting one, a width of zero or less
// leaves just its own column alone.
void TFailureView::SetColumnWidths(const std::vector<int>& widths) {
    if (static_cast<int>(widths.size()) != list_->columnCount() - 1) {
        return;
    }
    for (std::size_t column = 0; column < widths.size(); ++column) {
        if (widths[column] > 0) {
            list_->setColumnWidth(static_cast<int>(column), widths[column]);
        }
    }
}

} // namespace GUITestRunner
