#pragma once

// The test tree as a Qt item model: one node per suite and per test, each with a check box
// (selected to run or not) and a status. Nodes live in one flat array in breadth-first
// order, so the children of a node are contiguous and building a tree of a million tests
// is a single pass with no per-node allocation beyond the array.

#include "platform/testing/TestFramework.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace GUITestRunner {

enum class TTestStatus : std::uint8_t { NotRun, Running, Passed, Failed, Error };

class TTestTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TTestTreeModel(QObject* parent = nullptr);
    ~TTestTreeModel() override;

    // Builds the tree from `root` (none: an empty tree). `checked` gives each node's
    // initial check box from its path; without it every node follows its test's Enabled.
    // The tests are asked for their parts before the views hear of a change: when one of
    // them (or `checked`) raises, the model keeps its previous tree, whole.
    void SetRoot(TestFramework::ITestPtr root,
                 const std::function<std::optional<bool>(const std::string& path)>& checked = {});
    const TestFramework::ITestPtr& Root() const { return root_; }

    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    // Node 0 is the root when there is one.
    TestFramework::ITest& Test(int node) const { return *nodes_[node].Test; }
    int ParentOf(int node) const { return nodes_[node].Parent; }
    int ChildCount(int node) const { return nodes_[node].ChildCount; }
    int FirstChild(int node) const { return nodes_[node].FirstChild; }
    bool IsLeaf(int node) const { return nodes_[node].ChildCount == 0 && !nodes_[node].Suite; }
    std::string Path(int node) const;
    // The paths of all nodes at once, indexed by node.
    std::vector<std::string> Paths() const;

    bool Checked(int node) const { return nodes_[node].Checked; }
    // The check box a node has when no saved selection speaks of it: its test's Enabled
    // when the tree was built.
    bool DefaultChecked(int node) const { return nodes_[node].Default; }
    void SetChecked(int node, bool checked);
    // Sets every node at once (one reset of the view's check boxes).
    void SetAllChecked(bool checked);

    TTestStatus Status(int node) const { return nodes_[node].Status; }
    // Changes a status without telling the views; FlushChanges tells them, so a run can
    // change thousands of statuses and repaint once.
    void SetStatusQuietly(int node, TTestStatus status);
    void FlushChanges();
    void ResetStatuses();

    // While read-only (during a run) check boxes cannot be changed from the views.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    QModelIndex IndexOf(int node) const;
    static int NodeOf(const QModelIndex& index);

    static QIcon StatusIcon(TTestStatus status);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TNode {
        TestFramework::ITest* Test = nullptr;
        int Parent = -1;
        int Row = 0;
        int FirstChild = 0;
        int ChildCount = 0;
        TTestStatus Status = TTestStatus::NotRun;
        bool Checked = true;
        bool Default = true;
        bool Suite = false;
    };

    // Whether a test shows as a suite (a node that may hold others): it is a suite by
    // type, or it holds tests. The same rule for the root and every other node.
    static bool IsSuite(const TestFramework::ITest& test);
    static std::vector<std::string> PathsOf(const std::vector<TNode>& nodes);

    TestFramework::ITestPtr root_;
    std::vector<TNode> nodes_;
    // Per parent node, the first and last row whose status changed since the last flush.
    std::vector<std::pair<int, std::pair<int, int>>> dirty_;
    int lastDirtyParent_ = -2;
    bool readOnly_ = false;
};

} // namespace GUITestRunner
