// The tree's status columns of a run at several densities: per density a status and a time
// for every node, kept beside the one-density statuses so that a plain run finds its own
// columns as they were and the views keep their expanded suites when columns come and go.

#include "platform/runner/tree/TestTreeModel.h"

#include "platform/runner/widgets/StatusLamps.h"

#include <QFont>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace GUITestRunner {

void TTestTreeModel::TZeroedRelease::operator()(std::byte* block) const noexcept {
    if (Bytes >= sys::LargeBlockSize) {
        sys::FreeLargeBlock(block, Bytes);
    } else {
        std::free(block);
    }
}

void TTestTreeModel::ShowDensities(const std::vector<int>& densities, int own) {
    const int before = DensityCount();
    if (sortColumn_ >= ColumnCount + static_cast<int>(densities.size())) {
        sort(SuiteOrder); // the column the tree is sorted by goes
    }
    if (before > 0) {
        beginRemoveColumns({}, ColumnCount, ColumnCount + before - 1);
        densityColumns_.clear();
        densityBlock_.reset();
        endRemoveColumns();
    }
    ownDensity_ = own;
    if (densities.empty()) {
        return;
    }
    // Zero bytes are a column of tests not run, with no time.
    static_assert(TTestStatus{} == TTestStatus::NotRun && std::numeric_limits<double>::is_iec559);
    const std::size_t nodes = nodes_.size();
    const std::size_t cells = densities.size() * nodes;
    if (cells / densities.size() != nodes ||
        cells > SIZE_MAX / (sizeof(double) + sizeof(TTestStatus))) {
        throw std::bad_alloc();
    }
    // The times first, so that each is aligned; then the statuses.
    const std::size_t bytes = cells * (sizeof(double) + sizeof(TTestStatus));
    std::byte* block = nullptr;
    if (bytes >= sys::LargeBlockSize) {
        block = static_cast<std::byte*>(sys::AllocateLargeBlock(bytes));
    } else if (bytes > 0) {
        block = static_cast<std::byte*>(std::calloc(1, bytes));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
    }
    densityBlock_ = {block, TZeroedRelease{bytes}};
    auto* times = reinterpret_cast<double*>(block);
    auto* statuses = reinterpret_cast<TTestStatus*>(block + cells * sizeof(double));
    const int count = static_cast<int>(densities.size());
    beginInsertColumns({}, ColumnCount, ColumnCount + count - 1);
    for (std::size_t d = 0; d < densities.size(); ++d) {
        densityColumns_.push_back({densities[d], std::span(statuses + d * nodes, nodes),
                                   std::span(times + d * nodes, nodes)});
    }
    endInsertColumns();
}

int TTestTreeModel::DensityOfColumn(int column) const {
    const int at = column - ColumnCount;
    return at >= 0 && at < DensityCount() ? densityColumns_[static_cast<std::size_t>(at)].Density
                                          : 0;
}

void TTestTreeModel::SetDensityStatusQuietly(int density, int node, TTestStatus status,
                                             double durationMs) {
    TDensityColumn& column = densityColumns_[static_cast<std::size_t>(density)];
    column.Status[static_cast<std::size_t>(node)] = status;
    MarkDirty(node);
    const double delta = durationMs - column.DurationMs[static_cast<std::size_t>(node)];
    // A suite's time is the sum of its tests'; its status escalates as a run goes (running,
    // then failed or error), as the one-density column's does; passes settle at the end.
    for (int n = node; n >= 0; n = nodes_[n].Parent) {
        column.DurationMs[static_cast<std::size_t>(n)] += delta;
        if (n != node && status != TTestStatus::Passed &&
            column.Status[static_cast<std::size_t>(n)] < status) {
            column.Status[static_cast<std::size_t>(n)] = status;
        }
        MarkDirty(n);
    }
}

TTestStatus TTestTreeModel::DensityStatus(int density, int node) const {
    return densityColumns_[static_cast<std::size_t>(density)]
        .Status[static_cast<std::size_t>(node)];
}

double TTestTreeModel::DensityDurationMs(int density, int node) const {
    return densityColumns_[static_cast<std::size_t>(density)]
        .DurationMs[static_cast<std::size_t>(node)];
}

void TTestTreeModel::RollUpDensityStatuses() {
    for (TDensityColumn& column : densityColumns_) {
        // Breadth first: going backwards settles every child before its parent.
        for (int node = NodeCount() - 1; node >= 0; --node) {
            TTestStatus& status = column.Status[static_cast<std::size_t>(node)];
            const TTestStatus was = status;
            if (IsLeaf(node)) {
                if (status == TTestStatus::Running) {
                    status = TTestStatus::NotRun;
                }
            } else {
                status = TTestStatus::NotRun;
                for (int c = FirstChild(node); c < FirstChild(node) + ChildCount(node); ++c) {
                    status = std::max(status, column.Status[static_cast<std::size_t>(c)]);
                }
            }
            if (status != was) {
                MarkDirty(node);
            }
        }
    }
}

QVariant TTestTreeModel::DensityData(int column, int node, int role) const {
    const TDensityColumn& shown = densityColumns_[static_cast<std::size_t>(column - ColumnCount)];
    const TTestStatus status = shown.Status[static_cast<std::size_t>(node)];
    const double ms = shown.DurationMs[static_cast<std::size_t>(node)];
    switch (role) {
    case Qt::DecorationRole:
        return StatusIcon(status);
    case Qt::DisplayRole:
        return status == TTestStatus::NotRun && ms == 0 ? QString() : DurationText(ms);
    case Qt::ToolTipRole:
        // The lamp's meaning in words, for whoever cannot tell the shapes apart.
        return QStringLiteral("%1 at %2 ppi").arg(StatusWord(status)).arg(shown.Density);
    case Qt::AccessibleTextRole:
        // What a screen reader says of the cell: the test and its outcome at this density.
        return OutcomeText(QString::fromStdString(nodes_[node].Test->Name()), status);
    case Qt::AccessibleDescriptionRole:
        return status == TTestStatus::NotRun && ms == 0
                   ? QStringLiteral("at %1 ppi").arg(shown.Density)
                   : QStringLiteral("at %1 ppi, %2").arg(shown.Density).arg(DurationText(ms));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TTestTreeModel::DensityHeader(int column, int role) const {
    const int density = DensityOfColumn(column);
    const bool own = density == ownDensity_;
    switch (role) {
    case Qt::DisplayRole:
        // The window's own density is the column its one-density runs match.
        return own ? QStringLiteral("%1 ppi •").arg(density)
                   : QStringLiteral("%1 ppi").arg(density);
    case Qt::ToolTipRole:
        return own ? QStringLiteral("%1 pixels per inch: this window's own density").arg(density)
                   : QStringLiteral("%1 pixels per inch").arg(density);
    case Qt::FontRole:
        if (own) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

} // namespace GUITestRunner
