/*
 * Copies a test tree into the flat node array and answers Qt's item model calls from it. SetRoot
 * fills a local array and swaps it in; from then on a node's number is its place in nodes_. Each
 * QModelIndex carries that number as its internal id, so IndexOf and NodeOf convert without a
 * search. Check box changes are announced at once, while status changes gather in dirty_ until
 * FlushChanges sends them.
 */
#include "platform/runner/TestTreeModel.h"

#include "platform/runner/RunnerSettings.h"
#include "platform/runner/StatusLamps.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace GUITestRunner {

TTestTreeModel::TTestTreeModel(QObject* parent)
    : QAbstractItemModel(parent) {}

TTestTreeModel::~TTestTreeModel() = default;

// The cast matters for a suite that holds no tests: by its contents alone it would pass for a
// test.
bool TTestTreeModel::IsSuite(const TestFramework::ITest& test) {
    return !test.Tests().empty() || dynamic_cast<const TestFramework::ITestSuite*>(&test);
}

std::vector<std::string> TTestTreeModel::PathsOf(const std::vector<TNode>& nodes) {
    // Breadth first: a parent's path is always made before its children's.
    std::vector<std::string> paths(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TNode& node = nodes[i];
        // paths has its full size from the start, so the view into the parent's string stays valid
        // while this one is assigned.
        paths[i] = AppendTestPath(node.Parent < 0 ? std::string_view() : paths[node.Parent],
                                  node.Test->Name());
    }
    return paths;
}

void TTestTreeModel::SetRoot(
    TestFramework::ITestPtr root,
    const std::function<std::optional<bool>(const std::string& path)>& checked) {
    // Everything that asks the tests is done here, on a tree of its own.
    std::vector<TNode> nodes;
    if (root) {
        // The 16 leaves room for a few suites on top of the tests; with more, the vector just
        // grows. A negative count is raised to 0, as the cast would make it huge.
        nodes.reserve(static_cast<std::size_t>(std::max(0, root->CountTestCases())) + 16);
        TNode first;
        first.Test = root.get();
        first.Suite = IsSuite(*root);
        nodes.push_back(first);
        // Breadth first: each node's children are appended together.
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // A root with suites A (two tests) and B (one) gives root 0, A 1, B 2, A's tests 3 and
            // 4, B's test 5, so A's FirstChild is 3. Nodes are reached by index because push_back
            // may move the array.
            const auto& children = nodes[i].Test->Tests();
            nodes[i].FirstChild = static_cast<int>(nodes.size());
            nodes[i].ChildCount = static_cast<int>(children.size());
            int row = 0;
            for (const TestFramework::ITestPtr& child : children) {
                TNode node;
                node.Test = child.get();
                node.Parent = static_cast<int>(i);
                node.Row = row++;
                node.Suite = IsSuite(*child);
                nodes.push_back(node);
            }
        }
        for (TNode& node : nodes) {
            node.Default = node.Test->Enabled();
            node.Checked = node.Default;
        }
        if (checked) {
            // Paths only when the saved selection has something to say.
            const std::vector<std::string> paths = PathsOf(nodes);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                // A path the callback has no answer for keeps the test's own Enabled.
                nodes[i].Checked = checked(paths[i]).value_or(nodes[i].Default);
            }
        }
    }

    // Nodes hold bare pointers into the tests, so root_ and nodes_ must change together, inside
    // the reset. The old tree leaves in the locals and is let go only on return, once the views
    // have heard of the new one.
    beginResetModel();
    root_.swap(root);
    nodes_.swap(nodes);
    dirty_.clear();
    // -2 matches no node's parent, as the root's own is -1.
    lastDirtyParent_ = -2;
    endResetModel();
}

// Climbs from the node to the root, then reverses the names, since TestPath wants the root first.
std::string TTestTreeModel::Path(int node) const {
    std::vector<std::string_view> names;
    for (int n = node; n >= 0; n = nodes_[n].Parent) {
        names.push_back(nodes_[n].Test->Name());
    }
    return TestPath({names.rbegin(), names.rend()});
}

std::vector<std::string> TTestTreeModel::Paths() const {
    return PathsOf(nodes_);
}

// Changes this node alone: parents and children keep their boxes. It does not look at readOnly_,
// which binds only edits coming through setData.
void TTestTreeModel::SetChecked(int node, bool checked) {
    if (nodes_[node].Checked == checked) {
        return;
    }
    nodes_[node].Checked = checked;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::CheckStateRole});
}

void TTestTreeModel::SetAllChecked(bool checked) {
    for (TNode& node : nodes_) {
        node.Checked = checked;
    }
    // Tell the views per level block, not per node.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        // Both corners of a dataChanged must share a parent, so the root goes alone and then each
        // node's children as one block. With 100 suites of 1,000 tests that is 102 signals instead
        // of 100,101.
        if (i == 0) {
            const QModelIndex index = IndexOf(0);
            emit dataChanged(index, index, {Qt::CheckStateRole});
        }
        if (nodes_[i].ChildCount > 0) {
            const int first = nodes_[i].FirstChild;
            const int last = first + nodes_[i].ChildCount - 1;
            emit dataChanged(IndexOf(first), IndexOf(last), {Qt::CheckStateRole});
        }
    }
}

void TTestTreeModel::SetStatusQuietly(int node, TTestStatus status) {
    TNode& target = nodes_[node];
    if (target.Status == status) {
        return;
    }
    target.Status = status;
    const int parent = target.Parent;
    // Tests of one suite tend to change in succession, so the newest entry is tried before the
    // search. Rows 3 and 7 merge into the range 3 to 7, which also repaints the unchanged rows
    // between.
    if (parent == lastDirtyParent_ && !dirty_.empty()) {
        auto& range = dirty_.back().second;
        range.first = std::min(range.first, target.Row);
        range.second = std::max(range.second, target.Row);
        return;
    }
    // A match here leaves lastDirtyParent_ alone: it must go on naming the parent of
    // dirty_.back(), which the shortcut above widens.
    for (auto& [dirtyParent, range] : dirty_) {
        if (dirtyParent == parent) {
            range.first = std::min(range.first, target.Row);
            range.second = std::max(range.second, target.Row);
            return;
        }
    }
    dirty_.push_back({parent, {target.Row, target.Row}});
    lastDirtyParent_ = parent;
}

void TTestTreeModel::FlushChanges() {
    // The list is taken out before any signal goes, so a slot that changes a status starts a new
    // list instead of altering the one being walked.
    const auto dirty = std::move(dirty_);
    dirty_.clear();
    lastDirtyParent_ = -2;
    for (const auto& [parent, range] : dirty) {
        const QModelIndex parentIndex = parent < 0 ? QModelIndex() : IndexOf(parent);
        emit dataChanged(index(range.first, 0, parentIndex), index(range.second, 0, parentIndex),
                         {Qt::DecorationRole});
    }
}

void TTestTreeModel::ResetStatuses() {
    for (int i = 0; i < NodeCount(); ++i) {
        SetStatusQuietly(i, TTestStatus::NotRun);
    }
    FlushChanges();
}

// The row is stored beside the node number because Qt compares and navigates by row; a number out
// of range gives the invalid index.
QModelIndex TTestTreeModel::IndexOf(int node) const {
    if (node < 0 || node >= NodeCount()) {
        return {};
    }
    return createIndex(nodes_[node].Row, 0, static_cast<quintptr>(node));
}

// Valid only for this model's indexes and the current tree, as SetRoot numbers the nodes anew.
int TTestTreeModel::NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

QIcon TTestTreeModel::StatusIcon(TTestStatus status) {
    return StatusLamp(status);
}

QModelIndex TTestTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    // The invisible top level has a single row, the root.
    if (!parent.isValid()) {
        return row == 0 && !nodes_.empty() ? IndexOf(0) : QModelIndex();
    }
    const TNode& owner = nodes_[NodeOf(parent)];
    if (row >= owner.ChildCount) {
        return {};
    }
    const int node = owner.FirstChild + row;
    return createIndex(row, 0, static_cast<quintptr>(node));
}

QModelIndex TTestTreeModel::parent(const QModelIndex& child) const {
    const int node = NodeOf(child);
    // Covers both the invalid index (-1) and the root (0), neither of which has a parent.
    if (node <= 0) {
        return {};
    }
    return IndexOf(nodes_[node].Parent);
}

int TTestTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return nodes_.empty() ? 0 : 1;
    }
    if (parent.column() != 0) {
        return 0;
    }
    return nodes_[NodeOf(parent)].ChildCount;
}

// Answers from the real count, so an empty suite gets no expander although flags() does not mark
// it as childless.
bool TTestTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

int TTestTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TTestTreeModel::data(const QModelIndex& index, int role) const {
    const int node = NodeOf(index);
    if (node < 0) {
        return {};
    }
    const TNode& n = nodes_[node];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(n.Test->Name());
    case Qt::CheckStateRole:
        return n.Checked ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        return StatusIcon(n.Status);
    default:
        return {};
    }
}

bool TTestTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int node = NodeOf(index);
    if (node < 0 || role != Qt::CheckStateRole || readOnly_) {
        return false;
    }
    // A partially checked value counts as checked.
    const bool checked = value.toInt() != Qt::Unchecked;
    SetChecked(node, checked);
    return true;
}

Qt::ItemFlags TTestTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Leaves keep ItemNeverHasChildren, which spares the view from asking about children; suites
    // lose it just below, even empty ones.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (!IsLeaf(NodeOf(index))) {
        flags &= ~Qt::ItemNeverHasChildren;
    }
    if (!readOnly_) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

} // namespace GUITestRunner
