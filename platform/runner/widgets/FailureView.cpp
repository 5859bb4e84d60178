#include "platform/runner/widgets/FailureView.h"

#include "platform/runner/widgets/EmptyMessagePane.h"
#include "platform/runner/widgets/PlainHeader.h"
#include "platform/runner/widgets/StatusLamps.h"
#include "platform/system/MulDiv.h"
#include "platform/system/SysUtils.h"

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeView>

namespace GUITestRunner {

using TestFramework::TFailureKind;
using TestFramework::TTestFailure;

namespace {

const char* const PanePlaceholder = "Select a failure or error to see its full message.";

// Cells and headers are found by column number, so the two counts must grow together.
static_assert(TFailureListModel::ColumnCount == TFailureView::PlaceColumn + 1,
              "one model column per list column");

TTestStatus StatusOf(const TTestFailure& failure) {
    return failure.Kind == TFailureKind::Failure ? TTestStatus::Failed : TTestStatus::Error;
}

} // namespace

TFailureView::TFailureView(const TTestTreeModel& model, int pixelsPerInch)
    : model_(model)
    , rows_({"Test", "Exception", "Message", "Time", "Density", "Place"}, TimeColumn, DensityColumn)
    , list_(new QTreeView)
    , standIn_(new TEmptyMessagePane(PanePlaceholder, [this] { return Pane(); })) {
    // The stand-in and the pane that takes its place are one control to a screen reader.
    standIn_->setAccessibleName("Message");
    standIn_->setAccessibleDescription("The full message of the selected failure or error");
    list_->setObjectName("FailureList");
    // Named apart from the test tree: both are trees whose first column is "Test".
    list_->setAccessibleName("Failures");
    list_->setAccessibleDescription("The failures and errors of the last run; Enter opens "
                                    "the selected one's place in the editor");
    list_->setHeader(new TPlainHeader(list_));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    // The model comes after the header and before the column settings: hidden columns and widths
    // are kept by the header, which has no sections until a model supplies them.
    list_->setModel(&rows_);
    list_->setColumnHidden(DensityColumn, true);
    list_->header()->setStretchLastSection(true);
    // Run order until the user clicks a column's header; then sorted by it (the view's own
    // sorting would sort by the first column from the start).
    QHeaderView* header = list_->header();
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, list_, [this](int column) {
        const QHeaderView* header = list_->header();
        // While no sort indicator shows yet, a click on the time column puts the longest time on
        // top, and one on another column sorts it ascending.
        Qt::SortOrder order = column == TimeColumn ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column) {
            order = header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                       : Qt::AscendingOrder;
        }
        SortBy(column, order);
    });
    list_->setIconSize(IconSizeAt(pixelsPerInch));
    std::vector<int> widths;
    // Widths are given for 96 pixels per inch: at 144, a width of 100 becomes 150. A density of 0
    // or less counts as 96.
    for (int width : DefaultColumnWidths) {
        widths.push_back(sys::MulDiv(width, pixelsPerInch > 0 ? pixelsPerInch : 96, 96));
    }
    SetColumnWidths(widths);

    // Right-click: copy the row or every row as text, for a bug report or a chat.
    auto* copyRow = new QAction("&Copy row", list_);
    copyRow->setObjectName("CopyFailureAction");
    QObject::connect(copyRow, &QAction::triggered, list_, [this] {
        // With no current row the clipboard keeps what it had.
        if (const QModelIndex current = list_->currentIndex(); current.isValid()) {
            QGuiApplication::clipboard()->setText(RowText(current.row()));
        }
    });
    auto* copyAll = new QAction("Copy &all results", list_);
    copyAll->setObjectName("CopyAllFailuresAction");
    QObject::connect(copyAll, &QAction::triggered, list_,
                     [this] { QGuiApplication::clipboard()->setText(AllText()); });
    list_->addActions({copyRow, copyAll});
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

TFailureView::~TFailureView() {
    delete standIn_.data();
}

QPlainTextEdit* TFailureView::Pane() {
    if (pane_) {
        return pane_;
    }
    pane_ = new QPlainTextEdit;
    pane_->setObjectName("MessagePane");
    pane_->setAccessibleName(standIn_->accessibleName());
    pane_->setAccessibleDescription(standIn_->accessibleDescription());
    pane_->setReadOnly(true);
    // The fixed-pitch font is looked up when the first message shows: the empty pane
    // shows only its placeholder.
    pane_->setPlaceholderText(PanePlaceholder);
    // Tab goes on past the pane rather than into its text.
    pane_->setTabChangesFocus(true);
    const bool focused = standIn_->hasFocus();
    // Where the stand-in was: in the splitter, at its size, shown or hidden as it was, and
    // after the list in the Tab chain. (Shown before it has a parent, it would open as a
    // window of its own.)
    if (auto* splitter = qobject_cast<QSplitter*>(standIn_->parentWidget())) {
        splitter->replaceWidget(splitter->indexOf(standIn_), pane_);
        QWidget::setTabOrder(list_, pane_);
    }
    if (focused) {
        pane_->setFocus(Qt::OtherFocusReason);
    }
    // Not at once: this may run in one of the stand-in's own event handlers.
    standIn_->deleteLater();
    // Cleared now, though the object lives on until the event loop deletes it, so that nothing
    // here uses it again.
    standIn_ = nullptr;
    return pane_;
}

// The answer changes when Pane first runs, so ask again rather than keep the pointer.
QWidget* TFailureView::PaneWidget() const {
    return pane_ ? static_cast<QWidget*>(pane_) : standIn_.data();
}

void TFailureView::Clear() {
    // Rows go before the records they refer to by index. With listed_ back at 0, AddPending starts
    // again from the first record.
    rows_.Clear();
    if (pane_) {
        pane_->clear();
    }
    records_.clear();
    listed_ = 0;
}

void TFailureView::ShowDensityColumn(bool shown) {
    list_->setColumnHidden(DensityColumn, !shown);
}

void TFailureView::AddPending() {
    std::vector<TFailureListModel::TRow> rows;
    // Stops at the first record whose time is still negative, even if later ones are ready, so
    // rows are added in record order. With times 12, -1, 30 only the first is listed; once the
    // second has its time, the next call adds both.
    for (; listed_ < records_.size() && records_[listed_].DurationMs >= 0; ++listed_) {
        const TFailureRecord& record = records_[listed_];
        const TTestFailure& failure = record.Failure;
        TFailureListModel::TRow row;
        row.Cells = {QString::fromStdString(failure.TestName),
                     QString::fromStdString(sys::PlainClassName(failure.ExceptionClass)),
                     QString::fromStdString(failure.Message).simplified(),
                     TTestTreeModel::DurationText(record.DurationMs),
                     record.Density > 0 ? QString("%1 ppi").arg(record.Density) : QString(),
                     QString::fromStdString(failure.LocationText())};
        row.Lamp = StatusLamp(StatusOf(failure));
        row.Outcome = StatusWord(StatusOf(failure));
        row.Record = listed_;
        row.DurationMs = record.DurationMs;
        row.Density = record.Density;
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        return;
    }
    const int first = rows_.rowCount();
    rows_.Append(std::move(rows));
    // Must come before the sort: only until then are the new rows the ones from `first` to the
    // end. The marks then move with their rows.
    UpdateToolTips(first);
    if (list_->header()->isSortIndicatorShown()) {
        SortBy(list_->header()->sortIndicatorSection(), list_->header()->sortIndicatorOrder());
    }
}

void TFailureView::SortBy(int column, Qt::SortOrder order) {
    // The shown indicator also records that the user has chosen an order: AddPending sorts again
    // only when it is on.
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setSortIndicator(column, order);
    rows_.sort(column, order);
}

// Picks the top row in the order shown, which after a sort need not be the earliest failure. An
// existing selection is kept.
void TFailureView::SelectFirstIfNone() {
    if (rows_.rowCount() > 0 && !list_->currentIndex().isValid()) {
        list_->setCurrentIndex(rows_.index(0, 0));
    }
}

const TFailureRecord* TFailureView::Selected() const {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) {
        return nullptr;
    }
    // The row number is only a position on screen, so the record is looked up by the index the row
    // carries. The pointer returned leads into records_ and must not be kept across a change to
    // it.
    const std::size_t index = rows_.Row(current.row()).Record;
    return index < records_.size() ? &records_[index] : nullptr;
}

QString TFailureView::PaneText(const TFailureRecord& record, const std::string& path) {
    const TTestFailure& failure = record.Failure;
    QString text = QString::fromStdString(path) + '\n';
    text += failure.Kind == TFailureKind::Failure ? "Failure: " : "Error: ";
    text += QString::fromStdString(failure.ExceptionClass) + '\n';
    if (record.Density > 0) {
        text += QString("Density: %1 ppi\n").arg(record.Density);
    }
    if (failure.HasLocation()) {
        text += "At: " + QString::fromStdString(failure.LocationText()) + '\n';
    }
    // The line before already ended, so this second line break leaves a blank line between the
    // heading and the message.
    return text + '\n' + QString::fromStdString(failure.Message);
}

QString TFailureView::RowText(int row) const {
    if (row < 0 || row >= rows_.rowCount()) {
        return {};
    }
    QStringList cells;
    for (int column = 0; column < TFailureListModel::ColumnCount; ++column) {
        // Hidden columns are left out here and, by the same test, from the names in AllText, so
        // each name stays above its cells.
        if (!list_->isColumnHidden(column)) {
            cells << rows_.Row(row).Cells[static_cast<std::size_t>(column)];
        }
    }
    return cells.join('\t');
}

// One line of column names, then one per row in the order shown. An empty list still gives the
// names.
QString TFailureView::AllText() const {
    QStringList lines;
    QStringList names;
    for (int column = 0; column < TFailureListModel::ColumnCount; ++column) {
        if (!list_->isColumnHidden(column)) {
            names << rows_.Header(column);
        }
    }
    lines << names.join('\t');
    for (int row = 0; row < rows_.rowCount(); ++row) {
        lines << RowText(row);
    }
    return lines.join('\n') + '\n';
}

void TFailureView::ShowSelected() {
    const TFailureRecord* record = Selected();
    if (!record) {
        // An existing pane is emptied, but none is built just to show nothing.
        if (pane_) {
            pane_->clear();
        }
        return;
    }
    if (!fixedFontSet_) {
        Pane()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        fixedFontSet_ = true;
    }
    const std::string path =
        record->Node >= 0 ? model_.Path(record->Node) : record->Failure.TestName;
    Pane()->setPlainText(PaneText(*record, path));
}

void TFailureView::UpdateToolTips() {
    UpdateToolTips(0);
}

// Measures the rows from `first` on. The result depends on the font and the column widths, so
// after a change to either every row needs measuring again.
void TFailureView::UpdateToolTips(int first) {
    const QFontMetrics metrics(list_->font());
    // Room the view's style leaves each cell's text: margins, and the lamp in column 0.
    const int margins = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2);
    std::array<int, TFailureListModel::ColumnCount> room{};
    for (int column = 0; column < TFailureListModel::ColumnCount; ++column) {
        // With a frame margin of 2 the margins are 8; a first column 100 wide with a 16 pixel lamp
        // leaves 100 - 8 - 20 = 72. Text 72 wide still fits, 73 is cut.
        room[static_cast<std::size_t>(column)] = list_->header()->sectionSize(column) - margins -
                                                 (column == 0 ? list_->iconSize().width() + 4 : 0);
    }
    for (int row = first; row < rows_.rowCount(); ++row) {
        std::array<bool, TFailureListModel::ColumnCount> cut{};
        for (std::size_t column = 0; column < cut.size(); ++column) {
            cut[column] = metrics.horizontalAdvance(rows_.Row(row).Cells[column]) > room[column];
        }
        rows_.SetCut(row, cut);
    }
}

std::vector<int> TFailureView::ColumnWidths() const {
    // The density column keeps its default: hidden most of the time, it has no width of
    // its own to save.
    std::vector<int> widths;
    // The place column is left out too: as the last section it stretches to the room that remains.
    for (int column = 0; column < DensityColumn; ++column) {
        widths.push_back(list_->columnWidth(column));
    }
    return widths;
}

void TFailureView::SetColumnWidths(const std::vector<int>& widths) {
    // A list with more widths than this is ignored whole. A shorter one sets the leading columns,
    // and a width of 0 or less skips its column: {120, 0, 300} changes the first and third only.
    if (static_cast<int>(widths.size()) > TFailureListModel::ColumnCount - 1) {
        return;
    }
    for (std::size_t column = 0; column < widths.size(); ++column) {
        if (widths[column] > 0) {
            list_->setColumnWidth(static_cast<int>(column), widths[column]);
        }
    }
}

} // namespace GUITestRunner
