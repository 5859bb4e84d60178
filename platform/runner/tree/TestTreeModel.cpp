/*
 * Flattens a tree of tests into one breadth-first array and serves it to Qt's views as an item
 * model. A node's number, its place in that array, ties everything together: it indexes the
 * statuses and times and travels inside each QModelIndex. SetRoot prepares a new tree aside and
 * swaps it in during a model reset. Views then walk it through index, parent and rowCount, which
 * see just the rows laid out by BuildShownRows, while data and headerData pass the density columns
 * on to their own functions.
 */
#include "platform/runner/tree/TestTreeModel.h"

#include "platform/runner/settings/SettingsFormat.h"
#include "platform/runner/widgets/StatusLamps.h"
#include "platform/system/AnyTwice.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <array>

namespace GUITestRunner {

TTestTreeModel::TTestTreeModel(QObject* parent)
    : QAbstractItemModel(parent) {}

TTestTreeModel::~TTestTreeModel() = default;

bool TTestTreeModel::IsSuite(const TestFramework::ITest& test) {
    // The framework's one definition, shared with the console: what is not a test case.
    return !TestFramework::IsTestCase(test);
}

std::vector<std::string> TTestTreeModel::PathsOf(const std::vector<TNode>& nodes) {
    // Breadth first: a parent's path is always made before its children's.
    std::vector<std::string> paths(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TNode& node = nodes[i];
        // The vector has its full size from the start, so the view of the parent's path stays
        // valid while this node's is made.
        paths[i] = AppendTestPath(node.Parent < 0 ? std::string_view() : paths[node.Parent],
                                  node.Test->Name());
    }
    return paths;
}

std::vector<TTestTreeModel::TNode> TTestTreeModel::NodesOf(
    TestFramework::ITest* root,
    const std::function<std::optional<bool>(const std::string& path)>& checked) {
    std::vector<TNode> nodes;
    if (!root) {
        return nodes;
    }
    // Merely a hint: the vector grows past it when suites outnumber the spare 16, and a negative
    // count is taken as 0.
    nodes.reserve(static_cast<std::size_t>(std::max(0, root->CountTestCases())) + 16);
    TNode first;
    first.Test = root;
    first.Suite = IsSuite(*root);
    nodes.push_back(first);
    // Breadth first: each node's children are appended together.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // push_back below may move the array, so nodes[i] is looked up anew each time and no
        // reference to it is kept. With a root holding A and B, and A holding three tests, the
        // root gets FirstChild 1 and ChildCount 2, A (node 1) gets 3 and 3, and B (node 2) gets 6
        // and, if empty, 0.
        const auto& children = nodes[i].Test->Tests();
        nodes[i].FirstChild = static_cast<int>(nodes.size());
        nodes[i].ChildCount = static_cast<int>(children.size());
        int row = 0;
        for (const TestFramework::ITestPtr& child : children) {
            TNode node;
            node.Test = child.get();
            node.Parent = static_cast<int>(i);
            node.Row = row++;
            node.ShownRow = node.Row;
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
            // No answer for a path, as for a test added since the selection was saved, leaves the
            // test's own default.
            nodes[i].Checked = checked(paths[i]).value_or(nodes[i].Default);
        }
    }
    return nodes;
}

// Whatever throws while the new tree is being prepared does so before beginResetModel, so the old
// tree and the views stay as they were.
void TTestTreeModel::SetRoot(
    TestFramework::ITestPtr root,
    const std::function<std::optional<bool>(const std::string& path)>& checked) {
    // Everything that asks the tests is done here, on a tree of its own.
    std::vector<TNode> nodes = NodesOf(root.get(), checked);
    // The names a filter searches, made now so the first keystroke does not wait for them.
    TFoldedTexts names = Fold(nodes, false);
    // Asked once here rather than of each run's records.
    const bool eachTestOnce = !sys::AnyAddressTwice(
        nodes, [](const TNode& node) { return IsTestCase(node) ? node.Test : nullptr; });

    beginResetModel();
    // The nodes hold plain pointers into the tree, so root_ changes together with them. The old
    // root now sits in the parameter and lives until the function returns, after the views have
    // let go of it.
    root_.swap(root);
    nodes_.swap(nodes);
    statuses_.assign(nodes_.size(), TTestStatus::NotRun);
    durations_.assign(nodes_.size(), 0.0);
    densityColumns_.clear(); // their statuses were of the old tree's nodes
    densityBlock_.reset();
    // These are node numbers of the old tree and would point at unrelated nodes, or past the end,
    // in the new one.
    dirtyParents_.clear();
    unsettled_.clear();
    rootDirty_ = false;
    startedRow_ = -1;
    eachTestOnce_ = eachTestOnce;
    failedTests_ = 0;
    names_ = std::move(names);
    // FoldedTexts remakes a cache only when its size differs from the node count, so old paths
    // would be searched unnoticed if the new tree had as many nodes.
    paths_ = {};
    // The filter outlives the change of tree. ShownUnder reads nodes_ and names_, so both must be
    // in place by now.
    const std::vector<char> shown = ShownUnder(filter_);
    suites_.clear();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        nodes_[i].Shown = shown[i] != 0;
        if (!IsLeaf(static_cast<int>(i))) {
            suites_.push_back(static_cast<int>(i));
        }
    }
    // Reads the Shown flags set just above, and gives each node the row that IndexOf reports.
    BuildShownRows();
    RecountAll();
    endResetModel();
}

// Climbs from the node to the root, then hands the names over in reverse so that the root's comes
// first.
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

// A hidden node has no index; ChangeLayout relies on this to drop selections and expanded suites
// that the filter hides.
QModelIndex TTestTreeModel::IndexOf(int node, int column) const {
    if (node < 0 || node >= NodeCount() || !nodes_[node].Shown) {
        return {};
    }
    // The row changes with sorting and filtering, the node number does not, so the number is what
    // identifies the index.
    return createIndex(nodes_[node].ShownRow, column, static_cast<quintptr>(node));
}

int TTestTreeModel::NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

QIcon TTestTreeModel::StatusIcon(TTestStatus status) {
    return StatusLamp(status);
}

QModelIndex TTestTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= columnCount() || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row == 0 && !nodes_.empty() && nodes_[0].Shown ? IndexOf(0, column) : QModelIndex();
    }
    // The parent's number is not range-checked: it must come from an index of the present tree.
    const TNode& owner = nodes_[NodeOf(parent)];
    if (row >= owner.ShownCount) {
        return {};
    }
    // A suite's shown children lie side by side in shown_: with ShownFirst 5, row 2 is shown_[7].
    const int node = shown_[static_cast<std::size_t>(owner.ShownFirst + row)];
    return createIndex(row, column, static_cast<quintptr>(node));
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
        return !nodes_.empty() && nodes_[0].Shown ? 1 : 0;
    }
    // By Qt's convention only the first column's indexes have children.
    if (parent.column() != NameColumn) {
        return 0;
    }
    return nodes_[NodeOf(parent)].ShownCount;
}

bool TTestTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

int TTestTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount + DensityCount();
}

// The node's number is worked out from its address, so `node` must be an element of nodes_ itself,
// never a copy.
QVariant TTestTreeModel::NameData(const TNode& node, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(node.Test->Name());
    case Qt::CheckStateRole:
        return DisplayedCheckState(static_cast<int>(&node - nodes_.data()));
    case Qt::DecorationRole:
        return StatusIcon(statuses_[static_cast<std::size_t>(&node - nodes_.data())]);
    case Qt::AccessibleTextRole:
        // The lamp in words: a screen reader hears "TestX, failed", not the name alone.
        return OutcomeText(QString::fromStdString(node.Test->Name()),
                           statuses_[static_cast<std::size_t>(&node - nodes_.data())]);
    case Qt::AccessibleDescriptionRole: {
        const auto at = static_cast<std::size_t>(&node - nodes_.data());
        if (statuses_[at] == TTestStatus::NotRun) {
            return IsTestCase(node) ? QStringLiteral("test") : QStringLiteral("suite");
        }
        // A suite's time is a sum that may lag behind its tests', so it is settled before
        // durations_ is read.
        SettledDurations();
        return QStringLiteral("%1 in %2")
            .arg(StatusWord(statuses_[at]), DurationText(durations_[at]));
    }
    default:
        return {};
    }
}

QVariant TTestTreeModel::DurationData(const TNode& node, int role) const {
    switch (role) {
    case Qt::DisplayRole: {
        SettledDurations();
        const auto at = static_cast<std::size_t>(&node - nodes_.data());
        // Blank only when there is neither a result nor a time; a test that passed in 0 ms still
        // shows its time.
        return statuses_[at] == TTestStatus::NotRun && durations_[at] == 0
                   ? QString()
                   : DurationText(durations_[at]);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TTestTreeModel::data(const QModelIndex& index, int role) const {
    // Views call this from Qt's event loop: nothing may leave it.
    QVariant result;
    ui::CallGuarded([&] {
        const int node = NodeOf(index);
        if (node < 0 || node >= NodeCount()) {
            return;
        }
        if (index.column() >= ColumnCount) {
            result = DensityData(index.column(), node, role);
        } else {
            result = index.column() == DurationColumn ? DurationData(nodes_[node], role)
                                                      : NameData(nodes_[node], role);
        }
    });
    return result;
}

bool TTestTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    bool changed = false;
    ui::CallGuarded([&] {
        const int node = NodeOf(index);
        if (node < 0 || node >= NodeCount() || index.column() != NameColumn ||
            role != Qt::CheckStateRole || readOnly_) {
            return;
        }
        // Anything but Unchecked ticks the node, a partial state included.
        Tick(node, value.toInt() != Qt::Unchecked);
        changed = true;
    });
    return changed;
}

Qt::ItemFlags TTestTreeModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::NoItemFlags;
    ui::CallGuarded([&] {
        const int node = NodeOf(index);
        if (node < 0 || node >= NodeCount()) {
            return;
        }
        flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (IsLeaf(node)) {
            flags |= Qt::ItemNeverHasChildren;
        }
        // Only hides the check box from editing in views; setData tests readOnly_ for itself.
        if (!readOnly_ && index.column() == NameColumn) {
            flags |= Qt::ItemIsUserCheckable;
        }
    });
    return flags;
}

QVariant TTestTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    // A first click on Time sorts slowest first: the tests worth a look.
    if (role == Qt::InitialSortOrderRole) {
        // Answered ahead of the density columns' branch, so they too start with the slowest first.
        return section == NameColumn ? QVariant(Qt::AscendingOrder) : QVariant(Qt::DescendingOrder);
    }
    // Branches off before the DisplayRole test because DensityHeader also answers for tooltips and
    // fonts.
    if (section >= ColumnCount) {
        return DensityHeader(section, role);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case NameColumn:
        return QStringLiteral("Test");
    case DurationColumn:
        return QStringLiteral("Time");
    default:
        return {};
    }
}

} // namespace GUITestRunner
