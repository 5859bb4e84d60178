#pragma once

// The test tree as a Qt item model: one node per suite and per test, each with a check box
// (selected to run or not), a status and a duration. Nodes live in one flat array in
// breadth-first order, so the children of a node are contiguous and building a tree of a
// million tests is a single pass with no per-node allocation beyond the array. A filter and
// a sort order decide which children a view sees, and in which order, without rebuilding.

#include "platform/system/LargeBlocks.h"
#include "platform/testing/TestFramework.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace GUITestRunner {

enum class TTestStatus : std::uint8_t { NotRun, Running, Passed, Failed, Error };

class TTestTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The view's columns: the test with its check box and status lamp, and its time.
    enum TColumn { NameColumn = 0, DurationColumn = 1, ColumnCount = 2 };
    // The sort "column" of suite order, the order tests run in (Qt's -1: unsorted).
    static constexpr int SuiteOrder = -1;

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
    bool IsLeaf(int node) const { return IsTestCase(nodes_[node]); }
    std::string Path(int node) const;
    // No test is at two places in the tree, so no run of it can run a test twice.
    bool EachTestOnce() const { return eachTestOnce_; }
    // The paths of all nodes at once, indexed by node.
    std::vector<std::string> Paths() const;

    // --- Selection (TestTreeSelection.cpp) ---
    // A node's own check box, as saved and restored. A test runs only when it and every
    // suite above it are checked.
    bool Checked(int node) const { return nodes_[node].Checked; }
    // The check box a node has when no saved selection speaks of it: its test's Enabled
    // when the tree was built.
    bool DefaultChecked(int node) const { return nodes_[node].Default; }
    // Sets one node's own check box and nothing else (restoring a saved selection).
    void SetChecked(int node, bool checked);
    // What a click means: checking a node checks everything below it and every suite
    // above it, so that it runs; unchecking unchecks everything below it.
    void Tick(int node, bool checked);
    // Sets every node at once (one reset of the view's check boxes).
    void SetAllChecked(bool checked);
    // The box a view shows: a suite with only some of the tests below it selected shows
    // Qt::PartiallyChecked, one with none Qt::Unchecked.
    Qt::CheckState DisplayedCheckState(int node) const;
    // Tests in the tree, tests checked with every suite above them, and of those the ones
    // the filter shows: the tests the next run executes.
    int TestCount() const { return nodes_.empty() ? 0 : nodes_[0].Tests; }
    int SelectedTestCount() const { return nodes_.empty() ? 0 : nodes_[0].Selected; }
    int RunnableTestCount() const { return nodes_.empty() ? 0 : nodes_[0].Runnable; }
    // The tests the filter shows, ticked or not.
    int ShownTestCount() const { return shownTests_; }
    // The tests the next run executes, in suite order.
    // With `runPlan`, the framework's plan for them is made in the same walk (as PlanOf would).
    std::vector<int> RunPlan(TestFramework::TRunPlan* runPlan = nullptr) const;
    // The same into a run's own list, which a large run keeps in huge pages as it does the
    // framework's plan and records: fresh memory costs a page fault per 4 KiB otherwise.
    using TPlanNodes = std::vector<int, sys::TLargeBlockAllocator<int>>;
    void RunPlan(TPlanNodes& plan, TestFramework::TRunPlan& runPlan) const;
    // The framework's plan for one run of these leaf nodes: each test with the suites above
    // it. The tests themselves are left as they are (their Enabled is what a fresh tree's
    // boxes start from).
    TestFramework::TRunPlan PlanOf(const std::vector<int>& plan) const;

    // --- Filter and order (TestTreeFilter.cpp) ---
    // Shows only the tests whose name or path contains `text`, ignoring case, and the
    // suites above them (a suite that matches shows everything below it). Empty: all.
    void SetFilter(const QString& text);
    // The filter in force, case-folded; empty when none.
    const QString& Filter() const { return filter_; }
    bool IsShown(int node) const { return nodes_[node].Shown; }
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    // --- Statuses and durations (TestTreeStatus.cpp) ---
    TTestStatus Status(int node) const { return statuses_[static_cast<std::size_t>(node)]; }
    // Changes a status without telling the views; FlushChanges tells them, so a run can
    // change thousands of statuses and repaint once.
    void SetStatusQuietly(int node, TTestStatus status);
    // The same with the test's time; a suite's time is the sum of the tests below it.
    void SetStatusQuietly(int node, TTestStatus status, double durationMs);
    // A test starts: Running, with its row marked at the next FlushChanges rather than now.
    // Most tests end before that, and their end marks the row: one mark per test, not two.
    void SetRunningQuietly(int node) {
        if (ChangeStatus(node, TTestStatus::Running)) {
            startedRow_ = node;
        }
    }
    double DurationMs(int node) const {
        SettledDurations();
        return durations_[static_cast<std::size_t>(node)];
    }
    void FlushChanges();
    // Every node back to not run, with no time.
    void ResetStatuses();
    // Only `tests` back to not run, with no time; the others keep theirs.
    void ResetStatuses(std::span<const int> tests);
    // Suites take their status from the nodes below them (SuiteStatus); a test still
    // running (the run was left) goes back to not run.
    void RollUpSuiteStatuses();
    // A suite's status from its children's: the worst failure or error below it; else not
    // run when any of them did not run (a suite is green only when everything in it passed,
    // so a run of some of its tests claims nothing for the others); else running while one
    // is; else passed.
    static TTestStatus SuiteStatus(std::span<const TTestStatus> children);
    // The tests that failed or raised an error, in suite order: the plan of "run failed".
    std::vector<int> FailedTests() const;
    // How many tests failed or raised; kept as statuses change, so it costs nothing to ask.
    int FailedTestCount() const { return failedTests_; }
    static QString DurationText(double durationMs);

    // --- The same tests at several densities (TestTreeDensities.cpp) ---
    // A status column per density after the time, each not run; `own` (the window's
    // density) is marked in its header. Empty: back to the name and time columns alone.
    void ShowDensities(const std::vector<int>& densities, int own);
    int DensityCount() const { return static_cast<int>(densityColumns_.size()); }
    // The density a column shows, or 0 for the name and time columns.
    int DensityOfColumn(int column) const;
    // A test's status and time at the density of index `density` (a suite takes the worst
    // below it once the run ends, and the sum of the times at once).
    void SetDensityStatusQuietly(int density, int node, TTestStatus status, double durationMs);
    TTestStatus DensityStatus(int density, int node) const;
    double DensityDurationMs(int density, int node) const;
    // Each suite takes the worst status below it at every density; a test still running
    // goes back to not run.
    void RollUpDensityStatuses();

    // While read-only (during a run) check boxes cannot be changed from the views.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }

    // The index of a node in the name column; invalid while the filter hides it.
    QModelIndex IndexOf(int node, int column = NameColumn) const;
    static int NodeOf(const QModelIndex& index);

    static QIcon StatusIcon(TTestStatus status);

signals:
    // Once per change of check boxes, after the rows have been announced: the counts of the
    // next run may have changed. Cheaper to follow than every row's dataChanged.
    void CheckStatesChanged();

public:
    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // SuiteOrder: as the tests run. By name: A to Z ignoring case (equal names keep suite
    // order). By duration: slowest first when descending.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // RunPlan's walk, into either kind of list.
    template <class Plan> void FillRunPlan(Plan& plan, TestFramework::TRunPlan* runPlan) const;
    struct TNode {
        TestFramework::ITest* Test = nullptr;
        int Parent = -1;
        int Row = 0;
        int FirstChild = 0;
        int ChildCount = 0;
        // The children a view sees: shown_[ShownFirst, ShownFirst + ShownCount); this
        // node's row among its parent's.
        int ShownFirst = 0;
        int ShownCount = 0;
        int ShownRow = 0;
        // Tests at or below this node: all of them, the ones checked along the way from
        // here (this node included), and of those the ones shown.
        int Tests = 0;
        int Selected = 0;
        int Runnable = 0;
        // The same two counts as if this node's own box were checked: Selected and Runnable
        // are these, or 0. A change below costs the depth of the tree to count, not its size.
        int SelectedBelow = 0;
        int RunnableBelow = 0;
        // The rows of changed children not yet announced (DirtyLast < 0: none).
        int DirtyFirst = 0;
        int DirtyLast = -1;
        bool Checked = true;
        bool Default = true;
        bool Suite = false;
        bool Shown = true;
    };
    // A leaf that is no suite: a test.
    static bool IsTestCase(const TNode& node) { return node.ChildCount == 0 && !node.Suite; }

    QVariant NameData(const TNode& node, int role) const;
    QVariant DurationData(const TNode& node, int role) const;
    QVariant DensityData(int column, int node, int role) const;
    QVariant DensityHeader(int column, int role) const;

    // Whether a test shows as a suite (a node that may hold others): it is a suite by
    // type, or it holds tests. The same rule for the root and every other node.
    static bool IsSuite(const TestFramework::ITest& test);
    static std::vector<std::string> PathsOf(const std::vector<TNode>& nodes);
    // The tree of `root` (none for no root), breadth first, each box as `checked` says of
    // its path or as its test's Enabled.
    static std::vector<TNode>
    NodesOf(TestFramework::ITest* root,
            const std::function<std::optional<bool>(const std::string& path)>& checked);

    // Selection
    void RecountAll();
    void CountUp(int node, int selected, int runnable, bool checkAbove);
    void AnnounceCheckStates(int node, bool below);

    // Filter and order. The case-folded names (or "root/suite/test" paths) of all nodes,
    // one after the other, and where each ends; built the first time a filter needs them.
    struct TFoldedTexts {
        QString Text;
        std::vector<int> Ends;
    };
    static TFoldedTexts Fold(const std::vector<TNode>& nodes, bool paths);
    const TFoldedTexts& FoldedTexts(bool paths);
    // Per node, whether a view shows it under the case-folded filter `folded`.
    std::vector<char> ShownUnder(const QString& folded);
    void BuildShownRows();
    void ChangeLayout(const std::function<void()>& change);

    // Statuses
    // Sets a status and counts failed tests; whether it changed (the row is not marked).
    // Inline: a run changes two statuses per test.
    bool ChangeStatus(int node, TTestStatus status) {
        TTestStatus& target = statuses_[static_cast<std::size_t>(node)];
        if (target == status) {
            return false;
        }
        if (IsLeaf(node)) {
            // Failed and Error are the worst two.
            failedTests_ += int{status >= TTestStatus::Failed} - int{target >= TTestStatus::Failed};
        }
        target = status;
        return true;
    }
    void MarkDirty(int node);
    // Adds the tests' times not yet added to the suites above them (and marks those rows).
    void SettleDurations();
    // The same for readers: a suite's time is a sum kept up to date lazily, not a change.
    void SettledDurations() const {
        if (!unsettled_.empty()) {
            const_cast<TTestTreeModel*>(this)->SettleDurations();
        }
    }

    TestFramework::ITestPtr root_;
    std::vector<TNode> nodes_;
    // Each node's status and time, indexed by node: apart from the nodes, so that a run's
    // passes over every status (reset, roll-up) read a byte per node, not a whole node.
    std::vector<TTestStatus> statuses_;
    std::vector<double> durations_;
    std::vector<int> shown_;
    int shownTests_ = 0; // counted with the rest in RecountAll
    TFoldedTexts names_;
    TFoldedTexts paths_;
    QString filter_;
    int sortColumn_ = SuiteOrder;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<int> dirtyParents_;
    // Times of tests not yet added to their suites: (the tests' parent, the sum of their
    // changes), one entry per stretch of tests under the same parent. A run adds them at
    // each repaint, so a test costs one addition, not one per suite above it.
    std::vector<std::pair<int, double>> unsettled_;
    // The nodes that are not leaves, in tree order: what rolling statuses up visits.
    std::vector<int> suites_;
    bool rootDirty_ = false;
    // The node SetRunningQuietly changed last, not yet marked (-1: none).
    int startedRow_ = -1;
    bool eachTestOnce_ = true;
    int failedTests_ = 0;
    bool readOnly_ = false;
    // One column per density of the last run at several densities, indexed by node: each a
    // part of densityBlock_.
    struct TDensityColumn {
        int Density = 0;
        std::span<TTestStatus> Status;
        std::span<double> DurationMs;
    };
    std::vector<TDensityColumn> densityColumns_;
    // Memory that is all zero when made (not run, no time): a large block is fresh pages the
    // system zero-fills as they are first written, so that making the columns of a million
    // tests costs no pass over them while the user waits for the run to start.
    struct TZeroedRelease {
        std::size_t Bytes; // no initialiser here: unique_ptr value-initialises it
        void operator()(std::byte* block) const noexcept;
    };
    std::unique_ptr<std::byte, TZeroedRelease> densityBlock_;
    int ownDensity_ = 0;
};

} // namespace GUITestRunner
