// Which children of a node a view sees, and in which order: the filter hides tests whose
// path does not contain the filter text, and the sort order puts the slowest first. The
// tree itself stays as built; only the shown rows are laid out again, which for 100,000
// tests is one pass over precomputed case-folded paths.

#include "platform/runner/TestTreeModel.h"

#include "platform/ui/Controls.h"

#include <algorithm>

namespace GUITestRunner {

namespace {
// Between two nodes' texts: a character no filter typed into a line holds.
constexpr QChar TextEnd(u'\0');
} // namespace

// Each node's "root/suite/test", case-folded once, built the first time a filter is set.
void TTestTreeModel::BuildFilterTexts() {
    filterTexts_.clear();
    filterTextEnds_.assign(nodes_.size(), 0);
    std::vector<int> starts(nodes_.size(), 0);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        starts[i] = static_cast<int>(filterTexts_.size());
        const int parent = nodes_[i].Parent;
        if (parent >= 0) {
            // Breadth first: the parent's text is already in the buffer.
            filterTexts_.append(QStringView(filterTexts_)
                                    .mid(starts[parent], filterTextEnds_[parent] - starts[parent]));
            filterTexts_.append(u'/');
        }
        filterTexts_.append(QString::fromStdString(nodes_[i].Test->Name()).toCaseFolded());
        filterTextEnds_[i] = static_cast<int>(filterTexts_.size());
        filterTexts_.append(TextEnd);
    }
}

void TTestTreeModel::MatchFilter() {
    if (filter_.isEmpty()) {
        for (TNode& node : nodes_) {
            node.Shown = true;
        }
        return;
    }
    if (filterTextEnds_.size() != nodes_.size()) {
        BuildFilterTexts();
    }
    for (TNode& node : nodes_) {
        node.Shown = false;
    }
    // One scan of the buffer; after a hit, go on with the next node's text.
    const QStringView texts(filterTexts_);
    qsizetype from = 0;
    while ((from = texts.indexOf(filter_, from)) >= 0) {
        const auto end = std::upper_bound(filterTextEnds_.begin(), filterTextEnds_.end(),
                                          static_cast<int>(from));
        if (end == filterTextEnds_.end()) {
            break;
        }
        nodes_[static_cast<std::size_t>(end - filterTextEnds_.begin())].Shown = true;
        from = *end + 1;
    }
    // A suite shows when something below it does; children come after their parents.
    for (int i = NodeCount() - 1; i > 0; --i) {
        if (nodes_[i].Shown) {
            nodes_[nodes_[i].Parent].Shown = true;
        }
    }
}

void TTestTreeModel::BuildShownRows() {
    shown_.clear();
    shown_.reserve(nodes_.size());
    const bool byDuration = sortColumn_ == DurationColumn;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    for (TNode& node : nodes_) {
        node.ShownFirst = static_cast<int>(shown_.size());
        for (int c = node.FirstChild; c < node.FirstChild + node.ChildCount; ++c) {
            if (nodes_[c].Shown) {
                shown_.push_back(c);
            }
        }
        node.ShownCount = static_cast<int>(shown_.size()) - node.ShownFirst;
        const auto first = shown_.begin() + node.ShownFirst;
        if (byDuration) {
            // Ties keep suite order, so equal times do not shuffle on each sort.
            std::stable_sort(first, shown_.end(), [&](int a, int b) {
                return descending ? nodes_[a].DurationMs > nodes_[b].DurationMs
                                  : nodes_[a].DurationMs < nodes_[b].DurationMs;
            });
        } else if (descending) {
            std::reverse(first, shown_.end());
        }
        for (int row = 0; row < node.ShownCount; ++row) {
            nodes_[shown_[static_cast<std::size_t>(node.ShownFirst + row)]].ShownRow = row;
        }
    }
}

// Lays the shown rows out anew in `change`, keeping what views hold on to (the current
// row, the selection, expanded suites) on the same nodes; a node hidden now loses it.
void TTestTreeModel::ChangeLayout(const std::function<void()>& change) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    const QModelIndexList before = persistentIndexList();
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.push_back(IndexOf(NodeOf(index), index.column()));
    }
    changePersistentIndexList(before, after);
    // Rows not yet announced are stale; the views repaint every row after a layout change.
    for (int parent : dirtyParents_) {
        nodes_[parent].DirtyLast = -1;
    }
    dirtyParents_.clear();
    rootDirty_ = false;
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

void TTestTreeModel::SetFilter(const QString& text) {
    const QString folded = text.toCaseFolded();
    if (folded == filter_) {
        return;
    }
    ChangeLayout([&] {
        filter_ = folded;
        MatchFilter();
        BuildShownRows();
        RecountAll();
    });
}

void TTestTreeModel::sort(int column, Qt::SortOrder order) {
    ui::CallGuarded([&] {
        if (column < 0 || column >= ColumnCount) {
            return;
        }
        ChangeLayout([&] {
            sortColumn_ = column;
            sortOrder_ = order;
            BuildShownRows();
        });
    });
}

} // namespace GUITestRunner
