// The test tree model on its own: what a click on a check box means, the partly-checked
// suites and the counts, the filter, durations and their order, the plan of "run failed",
// and the rows the model announces to its views.

#include "platform/runner/tree/TestTreeModel.h"
#include "RunnerFixture.h"
#include "platform/runner/run/TreeListener.h"
#include "platform/runner/window/RunnerLayout.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLocale>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <clocale>
#include <set>

namespace RunnerTests {
namespace {

using GUITestRunner::TTestStatus;
using GUITestRunner::TTestTreeModel;

// ThreeLevelTree, breadth first.
enum { Root, Fake, Passing, TestPass, TestFail, TestError, TestOther, TestOne, TestTwo };
// In ascending order, so the lists that CheckedNodes and ShownNodes collect can be compared
// directly with lists written in enum order.
constexpr int AllNodes[] = {Root,      Fake,      Passing, TestPass, TestFail,
                            TestError, TestOther, TestOne, TestTwo};

// Each test starts with a new model of the three-level tree in which every box is ticked. The
// helpers turn the model's answers into lists of node numbers, so an expectation names nodes and
// not rows, which move with the filter and the sorting.
class TreeModel : public ::testing::Test {
protected:
    void SetUp() override { Model.SetRoot(Tree); }

    // Goes through setData, the way a view delivers a click, and returns whether the model
    // accepted it.
    bool Click(int node, Qt::CheckState state) {
        return Model.setData(Model.IndexOf(node), state, Qt::CheckStateRole);
    }
    // The state a view paints. For a suite it is derived from the tests below and can differ from
    // the suite's own box, which Checked returns.
    Qt::CheckState Shown(int node) const {
        return static_cast<Qt::CheckState>(
            Model.data(Model.IndexOf(node), Qt::CheckStateRole).toInt());
    }
    std::vector<int> CheckedNodes() const {
        std::vector<int> nodes;
        for (int node : AllNodes) {
            if (Model.Checked(node)) {
                nodes.push_back(node);
            }
        }
        return nodes;
    }
    std::vector<int> ShownNodes() const {
        std::vector<int> nodes;
        for (int node : AllNodes) {
            // A node hidden by the filter has no row, and IndexOf then gives an invalid index.
            if (Model.IndexOf(node).isValid()) {
                nodes.push_back(node);
            }
        }
        return nodes;
    }
    // The nodes under `parent` in the order a view lists them.
    std::vector<int> RowsUnder(int parent) const {
        std::vector<int> nodes;
        const QModelIndex index = Model.IndexOf(parent);
        for (int row = 0; row < Model.rowCount(index); ++row) {
            nodes.push_back(TTestTreeModel::NodeOf(Model.index(row, 0, index)));
        }
        return nodes;
    }

    // Kept beside the model so that a test can run the very objects the model shows.
    ITestPtr Tree = ThreeLevelTree();
    TTestTreeModel Model;
};

// --- Selection ---------------------------------------------------------------------------

TEST_F(TreeModel, TickingATestAfterDeselectAllTicksTheSuitesAboveItSoItRuns) {
    Model.SetAllChecked(false);
    EXPECT_EQ(Model.SelectedTestCount(), 0);
    // The tick reaches up to Fake and Root, because a test under an unticked suite does not run.
    // The siblings of TestFail stay off, so one test is selected out of six.
    ASSERT_TRUE(Click(TestFail, Qt::Checked));
    EXPECT_EQ(CheckedNodes(), (std::vector<int>{Root, Fake, TestFail}));
    EXPECT_EQ(Model.SelectedTestCount(), 1);
    EXPECT_EQ(Model.RunnableTestCount(), 1);
    EXPECT_EQ(Model.TestCount(), 6);
    EXPECT_EQ(Model.RunPlan(), std::vector<int>{TestFail});
}

TEST_F(TreeModel, ASuiteShowsWhetherAllSomeOrNoneOfItsTestsAreSelected) {
    EXPECT_EQ(Shown(Root), Qt::Checked);
    EXPECT_EQ(Shown(Fake), Qt::Checked);

    // One of Fake's four tests goes off: Fake and Root become partly checked, while Passing, on
    // another branch, stays full.
    Click(TestFail, Qt::Unchecked);
    EXPECT_EQ(Shown(TestFail), Qt::Unchecked);
    EXPECT_EQ(Shown(Fake), Qt::PartiallyChecked);
    EXPECT_EQ(Shown(Root), Qt::PartiallyChecked);
    EXPECT_EQ(Shown(Passing), Qt::Checked);

    Click(TestOne, Qt::Unchecked);
    Click(TestTwo, Qt::Unchecked);
    EXPECT_EQ(Shown(Passing), Qt::Unchecked) << "its own box is still on, but nothing under it";
    // Unticking the last test does not clear the suite's own box; only the painted state follows
    // the tests.
    EXPECT_TRUE(Model.Checked(Passing));

    // A partly-checked suite clicked becomes fully checked, as Qt's views ask.
    Click(Fake, Qt::Checked);
    EXPECT_EQ(Shown(Fake), Qt::Checked);
    // The four tests under Fake. TestOne and TestTwo stay off, since the click did not reach the
    // other suite.
    EXPECT_EQ(Model.SelectedTestCount(), 4);
}

TEST_F(TreeModel, UncheckingASuiteUnchecksEverythingBelowIt) {
    Click(Fake, Qt::Unchecked);
    // Unticking works downwards only: Root keeps its own box, so the tests of Passing still run.
    EXPECT_EQ(CheckedNodes(), (std::vector<int>{Root, Passing, TestOne, TestTwo}));
    EXPECT_EQ(Model.RunPlan(), (std::vector<int>{TestOne, TestTwo}));
    Click(Root, Qt::Unchecked);
    EXPECT_EQ(CheckedNodes(), std::vector<int>{});
    Click(Root, Qt::Checked);
    EXPECT_EQ(CheckedNodes().size(), std::size(AllNodes));
}

// A saved selection sets each box on its own, and a test under an unchecked suite does not
// run: files written before ticking reached upwards mean what they meant.
TEST_F(TreeModel, OwnBoxesKeepTheirSavedMeaning) {
    // The callback is given a node's path and answers with its saved box. nullopt means that
    // nothing was saved, and the box is then on, as TestOne shows below.
    Model.SetRoot(Tree, [](const std::string& path) -> std::optional<bool> {
        if (path == "Root/TPassingTests") {
            return false;
        }
        return std::nullopt;
    });
    EXPECT_TRUE(Model.Checked(TestOne));
    EXPECT_FALSE(Model.Checked(Passing));
    EXPECT_EQ(Shown(Passing), Qt::Unchecked);
    EXPECT_EQ(Shown(TestOne), Qt::Checked);
    // Two of the six tests lie under the unticked suite and do not count, although their own boxes
    // are on.
    EXPECT_EQ(Model.SelectedTestCount(), 4);
    EXPECT_EQ(Model.RunPlan(), (std::vector<int>{TestPass, TestFail, TestError, TestOther}));

    // TestOne and TestTwo kept their boxes, so ticking the suite alone takes the count from 4 back
    // to 6. Click would have written the boxes below as well.
    Model.SetChecked(Passing, true); // one box only
    EXPECT_EQ(Model.SelectedTestCount(), 6);
    Model.SetChecked(TestOne, false);
    EXPECT_TRUE(Model.Checked(Passing));
    EXPECT_EQ(Model.SelectedTestCount(), 5);
}

// The painted state of Passing and Root changes with the test's box, so their rows need a
// dataChanged too or a view would keep the old boxes.
TEST_F(TreeModel, AClickAnnouncesTheBoxesOfTheSuitesAboveIt) {
    QSignalSpy changed(&Model, &QAbstractItemModel::dataChanged);
    Click(TestOne, Qt::Unchecked);
    std::set<int> announced;
    for (const QList<QVariant>& signal : changed) {
        // dataChanged carries the first and last index of a block of rows under one parent.
        // Spreading each block into nodes leaves the model free to announce rows singly or
        // together.
        const auto top = signal[0].value<QModelIndex>();
        const auto bottom = signal[1].value<QModelIndex>();
        for (int row = top.row(); row <= bottom.row(); ++row) {
            announced.insert(TTestTreeModel::NodeOf(Model.index(row, 0, top.parent())));
        }
    }
    for (int node : {TestOne, Passing, Root}) {
        EXPECT_TRUE(announced.count(node)) << node;
    }
}

// Clearing the flag only stops views that ask for it; setData has to refuse by itself. A refused
// click changes no box, on a test or on a suite, and announces nothing.
TEST_F(TreeModel, DuringARunCheckBoxesCannotBeChangedEvenThroughSetData) {
    Model.SetReadOnly(true);
    EXPECT_FALSE(Model.flags(Model.IndexOf(TestPass)) & Qt::ItemIsUserCheckable);
    QSignalSpy changed(&Model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(Click(TestPass, Qt::Unchecked));
    EXPECT_FALSE(Click(Fake, Qt::Unchecked));
    EXPECT_EQ(CheckedNodes().size(), std::size(AllNodes));
    EXPECT_EQ(changed.count(), 0);
    Model.SetReadOnly(false);
    EXPECT_TRUE(Click(TestPass, Qt::Unchecked));
    EXPECT_FALSE(Model.Checked(TestPass));
}

// The boxes choose the run; the tests' own Enabled stays as it was, for the next tree built
// from them (and for the console runner in the same process).
TEST_F(TreeModel, APlanRunsOnlyItsTestsAndLeavesTheTestsAlone) {
    // TestFail is the test that counts as a failure, so leaving it out gives no failures below,
    // while the two tests that end in an error stay in the plan.
    Click(TestFail, Qt::Unchecked);
    Click(TestTwo, Qt::Unchecked);
    const std::vector<int> plan = Model.RunPlan();
    EXPECT_EQ(plan, (std::vector<int>{TestPass, TestError, TestOther, TestOne}));
    const TestFramework::TRunPlan runPlan = Model.PlanOf(plan);
    TestFramework::TTestResult result;
    result.Run(*Tree, &runPlan);
    EXPECT_EQ(result.RunCount(), 4);
    EXPECT_EQ(result.FailureCount(), 0);
    EXPECT_EQ(result.ErrorCount(), 2);
    // Goes over the unticked nodes as well: a model that passed its boxes on to the tests would
    // show up at TestFail and TestTwo.
    for (int node = 0; node < Model.NodeCount(); ++node) {
        EXPECT_TRUE(Model.Test(node).Enabled()) << Model.Path(node);
    }
}

// The plan made while walking the tree for the next run runs what the plan made from its
// nodes afterwards runs, in the same order, whichever boxes are ticked.
TEST_F(TreeModel, APlanMadeInTheWalkRunsWhatThePlanOfItsNodesRuns) {
    // The cases are nothing unticked, one test in each suite, a whole suite, all but one test of a
    // suite, and a suite emptied test by test. In the last one the suite's own box stays on with
    // nothing below it to run.
    const std::vector<std::vector<int>> unticked = {{},
                                                    {TestFail, TestTwo},
                                                    {Fake},
                                                    {TestPass, TestFail, TestError},
                                                    {TestOther, TestOne, TestTwo}};
    for (const std::vector<int>& nodes : unticked) {
        // Each case starts from full boxes, so the unticked nodes of the case before do not carry
        // over.
        Model.SetAllChecked(true);
        for (int node : nodes) {
            Click(node, Qt::Unchecked);
        }
        TestFramework::TRunPlan walked;
        // With a pointer, RunPlan fills the plan during its walk and returns the same nodes as
        // without one.
        const std::vector<int> plan = Model.RunPlan(&walked);
        EXPECT_EQ(plan, Model.RunPlan());
        const TestFramework::TRunPlan fromNodes = Model.PlanOf(plan);
        EXPECT_EQ(walked.TestCount(), fromNodes.TestCount());
        // Two plans are compared by running them and listing the tests they recorded, in order and
        // by identity. Equal counts alone would miss a plan that swaps one test for another.
        const auto ran = [&](const TestFramework::TRunPlan& runPlan) {
            TestFramework::TTestResult result;
            result.Run(*Tree, &runPlan);
            std::vector<const TestFramework::ITest*> tests;
            for (const TestFramework::TTestRecord& record : result.Records()) {
                tests.push_back(record.Test.get());
            }
            return tests;
        };
        const std::vector<const TestFramework::ITest*> expected = ran(fromNodes);
        // One record for each planned node; otherwise two equally short runs would pass as equal.
        EXPECT_EQ(expected.size(), plan.size());
        EXPECT_EQ(ran(walked), expected);
    }
}

// The tree is one listener among others: the run-ended event is its last update, which
// settles every suite (none left "running"), without the window calling it.
TEST_F(TreeModel, TheTreeListenerSettlesTheSuitesWhenTheRunEnds) {
    std::vector<GUITestRunner::TFailureRecord> records;
    GUITestRunner::TTreeListener listener(Model, records);
    const std::vector<int> plan = Model.RunPlan();
    const TestFramework::TRunPlan runPlan = Model.PlanOf(plan);
    // The listener is given the plan before the run starts, and is attached to the result before
    // Run so that it hears the first event.
    listener.Start(plan);
    TestFramework::TTestResult result;
    result.AddListener(&listener);
    result.Run(*Tree, &runPlan);
    EXPECT_FALSE(listener.InRun());
    EXPECT_EQ(Model.Status(Passing), TTestStatus::Passed);
    // Fake holds a failure as well as errors, and the error outranks it; Root takes the worst of
    // its suites.
    EXPECT_EQ(Model.Status(Fake), TTestStatus::Error);
    EXPECT_EQ(Model.Status(Root), TTestStatus::Error);
    // One failure and two errors; tests that pass leave no record here.
    EXPECT_EQ(records.size(), 3u);
}

// --- Filter ------------------------------------------------------------------------------

struct TFilterCase {
    const char* Text;
    std::vector<int> Shown;
};

// GoogleTest finds this function by the type of its argument and uses it to name the case in
// messages; without it the struct would be printed as bytes.
void PrintTo(const TFilterCase& filter, std::ostream* out) {
    *out << '"' << filter.Text << '"';
}

// TreeModel already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class TreeFilter : public TreeModel, public ::testing::WithParamInterface<TFilterCase> {};

TEST_P(TreeFilter, ShowsMatchesAndTheSuitesAboveThem) {
    Model.SetFilter(GetParam().Text);
    EXPECT_EQ(ShownNodes(), GetParam().Shown);
    // Counts the top-level rows: Root alone when something matches, none when nothing does.
    EXPECT_EQ(Model.rowCount(), GetParam().Shown.empty() ? 0 : 1);
}

// The text is looked for in a node's whole path. A test's path contains its suite's, so
// "PASSINGTESTS" matches Root/TPassingTests and both tests below it, while a text with a slash can
// span suite and test.
INSTANTIATE_TEST_SUITE_P(
    Texts, TreeFilter,
    ::testing::Values(
        TFilterCase{
            "", {Root, Fake, Passing, TestPass, TestFail, TestError, TestOther, TestOne, TestTwo}},
        TFilterCase{"testone", {Root, Passing, TestOne}},               // any case
        TFilterCase{"PASSINGTESTS", {Root, Passing, TestOne, TestTwo}}, // a suite: all of it
        TFilterCase{"fakeTests/TestP", {Root, Fake, TestPass}},         // across the path
        TFilterCase{
            "t", {Root, Fake, Passing, TestPass, TestFail, TestError, TestOther, TestOne, TestTwo}},
        TFilterCase{"no such test", {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Folding byte by byte would leave the UTF-8 letters Ü and Ö as they are and miss the match. The
// tree has only three nodes, so ShownNodes also relies on IndexOf giving an invalid index for
// numbers outside the tree.
TEST_F(TreeModel, TheFilterFoldsCaseBeyondAscii) {
    auto root = std::make_shared<TTestSuite>("Root");
    root->AddTest(std::make_shared<TTestSuite>("ÜBERGRÖSSE"));
    root->AddTest(std::make_shared<TTestSuite>("Other"));
    Model.SetRoot(root);
    Model.SetFilter("übergrösse");
    EXPECT_EQ(ShownNodes(), (std::vector<int>{0, 1}));
    Model.SetFilter("root/Übergr");
    EXPECT_EQ(ShownNodes(), (std::vector<int>{0, 1}));
}

TEST_F(TreeModel, TheRunnableTestsAreTheSelectedOnesTheFilterShows) {
    Click(TestTwo, Qt::Unchecked);
    Model.SetFilter("test"); // everything
    // The slash makes the text match the tests' paths only; the suite is shown because it stands
    // above them.
    Model.SetFilter("passingtests/");
    // The filter leaves the selection alone: five of six tests are ticked, but only TestOne is
    // both ticked and shown.
    EXPECT_EQ(Model.SelectedTestCount(), 5);
    EXPECT_EQ(Model.RunnableTestCount(), 1);
    EXPECT_EQ(Model.RunPlan(), std::vector<int>{TestOne});
    // A click while filtered ticks what is below, shown or not.
    Click(Passing, Qt::Checked);
    EXPECT_EQ(Model.RunPlan(), (std::vector<int>{TestOne, TestTwo}));
    Model.SetFilter("");
    EXPECT_EQ(Model.RunnableTestCount(), 6);
}

// A view holds selection and scroll position in persistent indexes. They survive only if the
// filter announces inserted and removed rows; a model reset would invalidate them all.
TEST_F(TreeModel, ViewsKeepTheirPlaceOnTheSameNodeAcrossFilterChanges) {
    const QPersistentModelIndex two = Model.IndexOf(TestTwo);
    ASSERT_EQ(two.row(), 1);
    Model.SetFilter("testtwo");
    EXPECT_EQ(TTestTreeModel::NodeOf(two), TestTwo);
    // With TestOne hidden, TestTwo moves from row 1 to row 0, and its index moves along.
    EXPECT_EQ(two.row(), 0);
    EXPECT_EQ(RowsUnder(Passing), std::vector<int>{TestTwo});
    Model.SetFilter("testone");
    // A hidden node loses its index for good.
    EXPECT_FALSE(two.isValid());
}

// Qt's own checker of item models follows every change the model announces.
TEST_F(TreeModel, StaysAConsistentItemModelThroughFiltersAndSorting) {
    // In this mode the checker reports what it finds as log messages and does not fail the test
    // itself, so the messages are counted below.
    QAbstractItemModelTester tester(&Model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    int warnings = 0;
    // Installing a handler returns the one before it, which is kept to be put back at the end.
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    // Qt takes a plain function pointer, so the lambda cannot capture anything and reaches the
    // counter through a static.
    static int* counter = nullptr;
    counter = &warnings;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            ++*counter;
        }
    });
    // From every row to a few, back to all, then down to none and up again, so that rows are both
    // inserted and removed at several levels.
    for (const char* text : {"t", "testo", "", "tfake", "nothing", "two"}) {
        Model.SetFilter(text);
    }
    Model.SetFilter("");
    Model.SetStatusQuietly(TestFail, TTestStatus::Failed, 3);
    Model.sort(TTestTreeModel::DurationColumn, Qt::DescendingOrder);
    // The filter and the flush come while the rows are in duration order, so view rows and suite
    // rows need not agree.
    Model.SetFilter("test");
    Model.FlushChanges();
    Model.sort(TTestTreeModel::NameColumn, Qt::AscendingOrder);
    Model.SetRoot(ThreeLevelTree());
    // Put back before the check, so that the counting handler does not outlive the local counter.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0);
}

// --- Durations and their order -----------------------------------------------------------

TEST_F(TreeModel, ASuiteTakesTheSumOfItsTestsTimes) {
    Model.SetStatusQuietly(TestPass, TTestStatus::Passed, 2.5);
    Model.SetStatusQuietly(TestFail, TTestStatus::Failed, 4);
    Model.SetStatusQuietly(TestOne, TTestStatus::Passed, 10);
    Model.SetStatusQuietly(TestFail, TTestStatus::Failed, 1); // replaced, not added
    // 2.5 + 1: the second time of TestFail replaces its 4. Adding both would give 7.5.
    EXPECT_DOUBLE_EQ(Model.DurationMs(Fake), 3.5);
    EXPECT_DOUBLE_EQ(Model.DurationMs(Passing), 10);
    EXPECT_DOUBLE_EQ(Model.DurationMs(Root), 13.5);
    const auto text = [&](int node) {
        return Model.data(Model.IndexOf(node, TTestTreeModel::DurationColumn)).toString();
    };
    EXPECT_EQ(text(TestPass), "2.50 ms");
    // 13.5 ms. Small times keep two decimals, larger ones are rounded to whole milliseconds.
    EXPECT_EQ(text(Root), "14 ms");
    // A test that has not run shows no text, which sets it apart from one that took 0.00 ms.
    EXPECT_EQ(text(TestTwo), "") << "not run";
    Model.ResetStatuses();
    EXPECT_DOUBLE_EQ(Model.DurationMs(Root), 0);
}

// A run sets thousands of tests' times and repaints a few times a second: a suite's sum
// is brought up to date when it is shown, asked for, sorted by or flushed, and its row is
// announced with its tests' at the next flush.
TEST_F(TreeModel, ASuitesTimeIsUpToDateWheneverItIsReadAndAnnouncedAtTheFlush) {
    const auto text = [&](int node) {
        return Model.data(Model.IndexOf(node, TTestTreeModel::DurationColumn)).toString();
    };
    // The two suites' tests in turn, and one time replaced.
    Model.SetStatusQuietly(TestPass, TTestStatus::Passed, 1);
    // Changing suites at each step means that a sum waiting for one suite must not be lost when a
    // test of the other reports.
    Model.SetStatusQuietly(TestOne, TTestStatus::Passed, 2);
    Model.SetStatusQuietly(TestFail, TTestStatus::Failed, 4);
    Model.SetStatusQuietly(TestTwo, TTestStatus::Passed, 8);
    Model.SetStatusQuietly(TestPass, TTestStatus::Passed, 0.5);
    // Created after the times were set, so it holds only what the flush announces.
    QSignalSpy changed(&Model, &QAbstractItemModel::dataChanged);
    Model.FlushChanges();
    std::set<int> announced;
    for (const QList<QVariant>& signal : changed) {
        const auto from = signal[0].value<QModelIndex>();
        const auto to = signal[1].value<QModelIndex>();
        EXPECT_EQ(to.column(), Model.columnCount() - 1) << "the time column too";
        for (int row = from.row(); row <= to.row(); ++row) {
            announced.insert(TTestTreeModel::NodeOf(Model.index(row, 0, from.parent())));
        }
    }
    // Root, Fake and Passing were not set themselves; they are here because their sums moved.
    // TestError and TestOther did not change and are not required.
    for (int node : {Root, Fake, Passing, TestPass, TestFail, TestOne, TestTwo}) {
        EXPECT_TRUE(announced.contains(node)) << "node " << node;
    }
    EXPECT_EQ(text(Fake), "4.50 ms");
    // 0.5 + 4 for Fake and 2 + 8 for Passing make 14.5, and the half is rounded up.
    EXPECT_EQ(text(Root), "15 ms");

    // No flush between a test's time and what reads its suite's.
    Model.SetStatusQuietly(TestOther, TTestStatus::Passed, 3);
    // 4.5 + 3, read through data with no flush before it.
    EXPECT_EQ(text(Fake), "7.50 ms");
    Model.SetStatusQuietly(TestError, TTestStatus::Error, 5);
    // 7.5 + 5 for Fake and 10 for Passing, this time read through DurationMs.
    EXPECT_DOUBLE_EQ(Model.DurationMs(Root), 22.5);
    Model.SetStatusQuietly(TestOne, TTestStatus::Passed, 20);
    // TestOne goes from 2 to 20, so Passing is at 28. Sorting by the old sums, 10 against 12.5,
    // would put Fake first.
    Model.sort(TTestTreeModel::DurationColumn, Qt::DescendingOrder);
    EXPECT_EQ(RowsUnder(Root), (std::vector<int>{Passing, Fake})) << "28 ms before 12.5 ms";

    // Times not yet added belong to the tree they were set in.
    Model.SetStatusQuietly(TestTwo, TTestStatus::Passed, 50);
    Model.ResetStatuses();
    Model.SetStatusQuietly(TestOne, TTestStatus::Passed, 2);
    // The 50 of TestTwo was still waiting when the statuses were reset; added later, it would make
    // this 52.
    EXPECT_DOUBLE_EQ(Model.DurationMs(Root), 2);
    Model.SetStatusQuietly(TestPass, TTestStatus::Passed, 7);
    // The new tree has the same node numbers, so a time left waiting from the old one would land
    // on its TestPass and show up in Fake.
    Model.SetRoot(ThreeLevelTree());
    Model.SetStatusQuietly(TestTwo, TTestStatus::Passed, 1);
    EXPECT_DOUBLE_EQ(Model.DurationMs(Fake), 0);
    EXPECT_DOUBLE_EQ(Model.DurationMs(Root), 1);
}

// The same texts under a locale with a decimal comma, in Qt's and the C library's sense
// alike (Qt applies the user's locale to the C library at start-up).
TEST_F(TreeModel, DurationTexts) {
    // Copied into a string because later setlocale calls may overwrite the text the pointer refers
    // to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const QLocale previousQt;
    // The first pass runs under the locale as found, the second under the German one, with the
    // same expected texts.
    for (const bool comma : {false, true}) {
        if (comma) {
            // Leaving the test here needs no clean-up: a failed setlocale changes nothing, and
            // Qt's default locale is set only afterwards.
            ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr)
                << "no de_DE.UTF-8: run scripts/install-deps.sh";
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        }
        EXPECT_EQ(TTestTreeModel::DurationText(0), "0.00 ms");
        EXPECT_EQ(TTestTreeModel::DurationText(0.042), "0.04 ms");
        EXPECT_EQ(TTestTreeModel::DurationText(12.4), "12 ms");
        EXPECT_EQ(TTestTreeModel::DurationText(1234), "1.23 s");
        // Long times stay in seconds, without minutes and without a thousands separator.
        EXPECT_EQ(TTestTreeModel::DurationText(1234567), "1234.57 s");
        // 3,600,000 ms are the hour, 120,000 the two minutes, 3,000 the three seconds, and 4 ms
        // remain. Everything after the hours is padded with zeros.
        EXPECT_EQ(GUITestRunner::ElapsedText(3'723'004), "1:02:03.004");
    }
    QLocale::setDefault(previousQt);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(TreeModel, SortingByDurationPutsTheSlowestFirstInEverySuite) {
    // Indexed by node number; the first three places belong to the suites and are not used.
    const double times[] = {0, 0, 0, 1, 7, 3, 7, 2, 9};
    for (int node : {TestPass, TestFail, TestError, TestOther, TestOne, TestTwo}) {
        Model.SetStatusQuietly(node, TTestStatus::Passed, times[node]);
    }
    Model.sort(TTestTreeModel::DurationColumn, Qt::DescendingOrder);
    // TestFail and TestOther both took 7 ms, and TestFail stands first in the suite.
    EXPECT_EQ(RowsUnder(Fake), (std::vector<int>{TestFail, TestOther, TestError, TestPass}))
        << "equal times keep suite order";
    EXPECT_EQ(RowsUnder(Passing), (std::vector<int>{TestTwo, TestOne}));
    EXPECT_EQ(RowsUnder(Root), (std::vector<int>{Fake, Passing})); // 18 ms before 11 ms
    // Sorting changes only what the views list. A plan in view order would start with TestFail.
    EXPECT_EQ(Model.RunPlan().front(), TestPass) << "the run keeps suite order";

    // SuiteOrder is passed in place of a column and takes the sorting away again.
    Model.sort(TTestTreeModel::SuiteOrder, Qt::AscendingOrder);
    EXPECT_EQ(RowsUnder(Fake), (std::vector<int>{TestPass, TestFail, TestError, TestOther}));
}

// By name is A to Z (or Z to A) in every suite, ignoring case; suite order comes back.
TEST_F(TreeModel, SortingByNameOrdersEverySuiteAlphabetically) {
    auto root = std::make_shared<TTestSuite>("Root");
    // Two pairs differ only in case, which makes them ties for a comparison that ignores it.
    for (const char* name : {"beta", "Alpha", "gamma", "Beta", "alpha"}) {
        root->AddTest(std::make_shared<TTestSuite>(name));
    }
    Model.SetRoot(root);
    const auto names = [&] {
        std::vector<std::string> shown;
        for (int node : RowsUnder(0)) {
            shown.push_back(Model.IndexOf(node).data().toString().toStdString());
        }
        return shown;
    };
    using Names = std::vector<std::string>;
    Model.sort(TTestTreeModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(names(), (Names{"Alpha", "alpha", "beta", "Beta", "gamma"}))
        << "ties keep suite order";
    Model.sort(TTestTreeModel::NameColumn, Qt::DescendingOrder);
    // Not the ascending list reversed: "beta" still comes before "Beta", since ties keep suite
    // order in both directions.
    EXPECT_EQ(names(), (Names{"gamma", "beta", "Beta", "Alpha", "alpha"}));
    Model.sort(TTestTreeModel::SuiteOrder, Qt::AscendingOrder);
    EXPECT_EQ(names(), (Names{"beta", "Alpha", "gamma", "Beta", "alpha"}));
}

// --- Run failed ----------------------------------------------------------------------------

// A suite is green only when everything in it passed: a run of some of its tests says
// nothing of the others; a failure or an error below shows whatever else did not run.
TEST(SuiteStatus, IsTheWorstFailureElseNotRunWhenAnyDidNotRunElsePassed) {
    using S = TTestStatus;
    const struct {
        std::vector<S> Children;
        S Suite;
    } cases[] = {
        {{}, S::NotRun},
        {{S::Passed, S::Passed}, S::Passed},
        {{S::Passed, S::NotRun}, S::NotRun},
        {{S::NotRun, S::NotRun}, S::NotRun},
        {{S::Passed, S::Running}, S::Running},
        {{S::Running, S::NotRun}, S::NotRun},
        {{S::NotRun, S::Failed, S::Passed}, S::Failed},
        {{S::Failed, S::Error, S::NotRun}, S::Error},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GUITestRunner::TTestTreeModel::SuiteStatus(c.Children), c.Suite)
            << ::testing::PrintToString(c.Children);
    }
}

TEST_F(TreeModel, RunFailedRerunsTheFailuresAndErrorsAndKeepsTheRest) {
    Model.SetStatusQuietly(TestPass, TTestStatus::Passed, 1);
    Model.SetStatusQuietly(TestFail, TTestStatus::Failed, 2);
    Model.SetStatusQuietly(TestError, TTestStatus::Error, 3);
    Model.SetStatusQuietly(TestOne, TTestStatus::Passed, 4);
    Model.RollUpSuiteStatuses();
    ASSERT_EQ(Model.Status(Fake), TTestStatus::Error);
    const std::vector<int> failed = Model.FailedTests();
    EXPECT_EQ(failed, (std::vector<int>{TestFail, TestError}));

    Model.ResetStatuses(failed);
    EXPECT_EQ(Model.Status(TestFail), TTestStatus::NotRun);
    EXPECT_EQ(Model.DurationMs(TestError), 0);
    EXPECT_EQ(Model.Status(TestPass), TTestStatus::Passed);
    EXPECT_EQ(Model.DurationMs(TestPass), 1);
    // Three of its tests have no outcome now: the suite claims none for them.
    EXPECT_EQ(Model.Status(Fake), TTestStatus::NotRun);
    EXPECT_EQ(Model.Status(Passing), TTestStatus::NotRun) << "TestTwo never ran";
    EXPECT_EQ(Model.DurationMs(Root), 5);

    const TestFramework::TRunPlan runPlan = Model.PlanOf(failed);
    TestFramework::TTestResult result;
    result.Run(*Tree, &runPlan);
    EXPECT_EQ(result.RunCount(), 2);
    EXPECT_EQ(result.FailureCount(), 1);
    EXPECT_EQ(result.ErrorCount(), 1);
}

// --- What the views hear after status changes ------------------------------------------------

struct TAnnounceCase {
    // Also names the generated test, so it may hold only letters, digits and underscores.
    const char* Name;
    const char* Filter;
    bool ByDuration;
};

void PrintTo(const TAnnounceCase& scenario, std::ostream* out) {
    *out << scenario.Name;
}

class StatusAnnouncements : public TreeModel,
                            public ::testing::WithParamInterface<TAnnounceCase> {};

// Every changed row must lie in an announced range, or a view keeps painting a stale lamp.
TEST_P(StatusAnnouncements, CoverEveryChangedRowInBothColumns) {
    // Distinct times make the duration order differ from suite order.
    const double times[] = {0, 0, 0, 5, 1, 4, 2, 3, 6};
    for (int node : {TestPass, TestFail, TestError, TestOther, TestOne, TestTwo}) {
        Model.SetStatusQuietly(node, TTestStatus::Passed, times[node]);
    }
    // Clears the first round of changes, so that the spy created below hears only the second.
    Model.FlushChanges();
    Model.SetFilter(GetParam().Filter);
    if (GetParam().ByDuration) {
        // By time, Fake lists TestPass 5, TestError 4, TestOther 2, TestFail 1. TestOther is then
        // in row 2, against row 3 in the suite, and a range built from suite positions would miss
        // it.
        Model.sort(TTestTreeModel::DurationColumn, Qt::DescendingOrder);
    }
    QSignalSpy changed(&Model, &QAbstractItemModel::dataChanged);
    // Single rows whose place in the view differs from their place in the suite.
    const std::vector<int> changes{TestOther, Root, TestTwo, Passing};
    for (int node : changes) {
        Model.SetStatusQuietly(node, TTestStatus::Error, times[node] + 10);
    }
    Model.FlushChanges();
    // Row numbers mean something only under their parent, so the parent is compared first; after
    // that both row and column must lie inside the announced block.
    const auto covered = [&](const QModelIndex& cell) {
        return std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant>& signal) {
            const auto top = signal[0].value<QModelIndex>();
            const auto bottom = signal[1].value<QModelIndex>();
            return top.parent() == cell.parent() && top.row() <= cell.row() &&
                   cell.row() <= bottom.row() && top.column() <= cell.column() &&
                   cell.column() <= bottom.column();
        });
    };
    for (int node : AllNodes) {
        const QModelIndex name = Model.IndexOf(node);
        if (!name.isValid()) {
            continue; // hidden: nothing to paint
        }
        const bool statusChanged = std::count(changes.begin(), changes.end(), node) > 0;
        // A test changed in each of the two suites, so the sums of both and of Root move. This
        // holds even when the filter hides the changed test, as "testo" does with TestTwo.
        const bool timeChanged = statusChanged || !Model.IsLeaf(node); // sums move
        if (statusChanged) {
            // The lamp is painted in the name column, the time in its own, so each needs to be
            // covered separately.
            EXPECT_TRUE(covered(name)) << "status of node " << node;
        }
        if (timeChanged) {
            EXPECT_TRUE(covered(Model.IndexOf(node, TTestTreeModel::DurationColumn)))
                << "time of node " << node;
        }
    }
    // The loop skips hidden nodes and would pass without checking anything if every row were
    // hidden.
    EXPECT_GT(changed.count(), 0);
}

// "testo" keeps one test in each suite and so moves TestOther from row 3 to row 0. "test" is found
// in both suites' paths and hides nothing, but it sends the model through filter and sorting
// together.
INSTANTIATE_TEST_SUITE_P(Views, StatusAnnouncements,
                         ::testing::Values(TAnnounceCase{"Plain", "", false},
                                           TAnnounceCase{"Filtered", "testo", false},
                                           TAnnounceCase{"FilteredPath", "tfaketests/testo", false},
                                           TAnnounceCase{"ByDuration", "", true},
                                           TAnnounceCase{"FilteredByDuration", "test", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Nothing leaves data, setData or flags -------------------------------------------------

class TRaisingName : public TestFramework::TTestSuite {
public:
    TRaisingName()
        : TTestSuite("Raising") {}
    const std::string& Name() const override {
        if (Raise) {
            throw std::runtime_error("name unavailable");
        }
        return TTestSuite::Name();
    }
    bool Raise = false;
};

TEST_F(TreeModel, AnExceptionInDataGoesToTheApplicationNotThroughQt) {
    auto raising = std::make_shared<TRaisingName>();
    Model.SetRoot(raising);
    std::vector<std::string> boxes;
    // The handler collects the texts in a local vector in place of showing a box, so it must be
    // taken off before the test returns.
    ui::Application->SetErrorBoxHandler(
        [&](const std::string&, const std::string& text) { boxes.push_back(text); });
    raising->Raise = true;
    // An exception must not travel through Qt's own code, which calls data from its views. The
    // model catches it, reports it to the application and returns an empty QVariant.
    EXPECT_FALSE(Model.data(Model.IndexOf(0)).isValid());
    // Taken off before the ASSERT, which could leave the test with the handler still pointing at
    // the local vector.
    ui::Application->SetErrorBoxHandler(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("name unavailable"), std::string::npos);
}

} // namespace
} // namespace RunnerTests

namespace RunnerTests {
namespace {

// Suites nested three deep, of uneven sizes, some empty: the counts a click keeps up to date
// on the way must always be the ones counted afresh from the boxes.
ITestPtr UnevenTree() {
    auto root = std::make_shared<TTestSuite>("Root");
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        auto suite = std::make_shared<TTestSuite>(name);
        for (int i = 0; i < 3; ++i) {
            auto inner =
                std::make_shared<TTestSuite>(std::string(name) + "Inner" + std::to_string(i));
            // The inner suites get 0, 2 and 4 tests, and one more test follows each of them, which
            // makes 9 for each name and 27 in the tree.
            for (int t = 0; t < i * 2; ++t) {
                inner->AddTest(StepTest({}));
            }
            suite->AddTest(inner);
            suite->AddTest(StepTest({}));
        }
        root->AddTest(suite);
    }
    return root;
}

} // namespace

// The model keeps its counts up to date step by step; the test counts them again from the boxes
// after every step. An error in one kind of change then shows even if only a later change brings
// it out.
TEST(TreeModelCounts, StayTheOnesCountedAfreshThroughAnySequenceOfClicks) {
    TTestTreeModel model;
    model.SetRoot(UnevenTree());
    QSignalSpy announced(&model, &TTestTreeModel::CheckStatesChanged);
    // The rule written out plainly: a test runs when it and every suite above it are ticked, and
    // for the second count also shown. ParentOf gives a negative number above the root, which ends
    // the loop.
    const auto runs = [&](int node, bool shownToo) {
        for (int n = node; n >= 0; n = model.ParentOf(n)) {
            if (!model.Checked(n) || (shownToo && !model.IsShown(n))) {
                return false;
            }
        }
        return true;
    };
    const QString filters[] = {"", "alpha", "inner2", "beta/betainner1", "nothing"};
    // A constant seed gives the same sequence in each run, so a reported step can be reached
    // again.
    unsigned seed = 12345;
    const auto next = [&](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        // The high bits are used because the low bits of such a generator repeat after a short
        // period. The unsigned product wraps, which is well defined.
        return (seed >> 16) % range;
    };
    for (int step = 0; step < 400; ++step) {
        // Node and direction are drawn at each step, even when the action does not use them.
        const int node = static_cast<int>(next(static_cast<unsigned>(model.NodeCount())));
        const bool on = next(2) == 0;
        const int before = static_cast<int>(announced.count());
        // Two of the five numbers lead to Tick, so clicks come up about twice as often as each
        // other action.
        switch (next(5)) {
        case 0:
        case 1:
            model.Tick(node, on);
            // Holds also for a click that finds its box already in the wanted state.
            EXPECT_EQ(announced.count(), before + 1) << "one announcement per click";
            break;
        case 2:
            model.SetChecked(node, on);
            break;
        case 3:
            model.SetAllChecked(on);
            break;
        default:
            model.SetFilter(filters[next(5)]);
        }
        int selected = 0;
        int runnable = 0;
        for (int n = 0; n < model.NodeCount(); ++n) {
            if (model.IsLeaf(n)) {
                selected += runs(n, false) ? 1 : 0;
                runnable += runs(n, true) ? 1 : 0;
            }
        }
        // Stops at the first wrong step, since every later one builds on the same counts.
        ASSERT_EQ(model.SelectedTestCount(), selected) << "step " << step;
        ASSERT_EQ(model.RunnableTestCount(), runnable) << "step " << step;
        // The plan comes from a walk of its own, so its size checks the kept count a second time.
        ASSERT_EQ(static_cast<int>(model.RunPlan().size()), runnable) << "step " << step;
    }
}

// A test left running when a run ended (an exception ended it) goes back to not run, and
// each suite takes the worst below it, in a tree of suites and in a tree that is one test.
TEST(TreeModelCounts, RollingUpSettlesSuitesAndATestLeftRunning) {
    TTestTreeModel model;
    model.SetRoot(ThreeLevelTree());
    // Breadth first: Root, TFakeTests, TPassingTests, the four fake tests, the two passing.
    model.SetStatusQuietly(3, TTestStatus::Passed);
    model.SetStatusQuietly(4, TTestStatus::Running);
    model.SetStatusQuietly(7, TTestStatus::Passed);
    model.SetStatusQuietly(8, TTestStatus::Failed);
    model.SetStatusQuietly(1, TTestStatus::Running);
    model.RollUpSuiteStatuses();
    EXPECT_EQ(model.Status(4), TTestStatus::NotRun);
    EXPECT_EQ(model.Status(1), TTestStatus::NotRun) << "only one of its tests passed";
    EXPECT_EQ(model.Status(2), TTestStatus::Failed);
    EXPECT_EQ(model.Status(0), TTestStatus::Failed);

    model.SetRoot(TestFramework::CreateTest<TPassingTests>("TestOne"));
    ASSERT_EQ(model.NodeCount(), 1);
    model.SetStatusQuietly(0, TTestStatus::Running);
    model.RollUpSuiteStatuses();
    EXPECT_EQ(model.Status(0), TTestStatus::NotRun);
    model.SetStatusQuietly(0, TTestStatus::Error);
    model.RollUpSuiteStatuses();
    EXPECT_EQ(model.Status(0), TTestStatus::Error);
}

TEST(TreeModelCounts, TheFailedTestsAreCountedAsStatusesChange) {
    TTestTreeModel model;
    model.SetRoot(ThreeLevelTree());
    // Breadth first: Root, TFakeTests, TPassingTests, then the fake tests.
    model.SetStatusQuietly(4, TTestStatus::Failed);
    model.SetStatusQuietly(5, TTestStatus::Error);
    // A running test counts neither as failed nor as an error.
    model.SetStatusQuietly(6, TTestStatus::Running);
    model.RollUpSuiteStatuses(); // suites fail too: they are no tests
    EXPECT_EQ(model.FailedTestCount(), 2);
    // The count follows the change from Failed to Passed, not just new failures; otherwise it
    // would stay at 2.
    model.SetStatusQuietly(4, TTestStatus::Passed);
    EXPECT_EQ(model.FailedTestCount(), 1);
    // Resetting a list of nodes has to take their failures off the count as well.
    model.ResetStatuses(std::vector<int>{5});
    EXPECT_EQ(model.FailedTestCount(), 0);
    model.SetStatusQuietly(4, TTestStatus::Error);
    // The kept count is compared with the length of the list built from the statuses, after the
    // same test has gone from Failed to Passed to Error.
    EXPECT_EQ(model.FailedTestCount(), static_cast<int>(model.FailedTests().size()));
    model.ResetStatuses();
    EXPECT_EQ(model.FailedTestCount(), 0);
}

// --- A column per density -----------------------------------------------------------------

namespace {

// One suite of 10,000 tests: columns large enough to be made in a block of their own.
ITestPtr WideTree() {
    auto root = std::make_shared<TTestSuite>("Root");
    auto suite = std::make_shared<TTestSuite>("Wide");
    for (int t = 0; t < 10000; ++t) {
        suite->AddTest(StepTest({}));
    }
    root->AddTest(suite);
    return root;
}

// The cells, over every density and node, that are not "not run, no time".
int RunCells(const TTestTreeModel& model) {
    int cells = 0;
    for (int density = 0; density < model.DensityCount(); ++density) {
        for (int node = 0; node < model.NodeCount(); ++node) {
            cells += model.DensityStatus(density, node) != TTestStatus::NotRun ||
                     model.DensityDurationMs(density, node) != 0.0;
        }
    }
    return cells;
}

struct TDensityTreeCase {
    const char* Name;
    ITestPtr (*Tree)();
    friend void PrintTo(const TDensityTreeCase& tree, std::ostream* out) { *out << tree.Name; }
};

class DensityColumns : public ::testing::TestWithParam<TDensityTreeCase> {};

} // namespace

// Each run at densities starts from columns of tests not run, whatever the last run (at
// densities or plain) left; each density's marks stay in its own column.
TEST_P(DensityColumns, StartNotRunAndKeepEachDensityApart) {
    TTestTreeModel model;
    model.SetRoot(GetParam().Tree());
    const int last = model.NodeCount() - 1; // a test, the last in tree order
    int chain = 0;                          // it and the suites above it
    for (int n = last; n >= 0; n = model.ParentOf(n)) {
        ++chain;
    }
    model.ShowDensities({96, 120, 144, 192}, 120);
    ASSERT_EQ(model.columnCount(), TTestTreeModel::ColumnCount + 4);
    EXPECT_EQ(RunCells(model), 0);
    // A test that did not run shows no time and says so.
    const QModelIndex cell = model.IndexOf(last, TTestTreeModel::ColumnCount + 2);
    EXPECT_EQ(model.data(cell).toString(), QString());
    EXPECT_TRUE(model.data(cell, Qt::ToolTipRole).toString().startsWith("not run"));

    model.SetDensityStatusQuietly(1, last, TTestStatus::Passed, 5.0);
    model.SetDensityStatusQuietly(3, last, TTestStatus::Failed, 2.0);
    model.RollUpDensityStatuses();
    EXPECT_EQ(model.DensityStatus(1, last), TTestStatus::Passed);
    EXPECT_DOUBLE_EQ(model.DensityDurationMs(1, last), 5.0);
    EXPECT_EQ(model.DensityStatus(3, 0), TTestStatus::Failed);
    EXPECT_DOUBLE_EQ(model.DensityDurationMs(3, 0), 2.0);
    for (int density : {0, 2}) {
        EXPECT_EQ(model.DensityStatus(density, last), TTestStatus::NotRun) << density;
        EXPECT_EQ(model.DensityDurationMs(density, 0), 0.0) << density;
    }
    EXPECT_EQ(model.Status(last), TTestStatus::NotRun); // the test column is apart
    EXPECT_EQ(RunCells(model), 2 * chain);

    // Again at three densities, straight after.
    model.ShowDensities({96, 144, 192}, 120);
    ASSERT_EQ(model.DensityCount(), 3);
    EXPECT_EQ(RunCells(model), 0);
    model.SetDensityStatusQuietly(2, last, TTestStatus::Error, 1.0);

    // A plain run between: the columns go, and come back not run; the plain run's statuses
    // stay in the test column.
    model.ShowDensities({}, 120);
    EXPECT_EQ(model.columnCount(), TTestTreeModel::ColumnCount);
    model.SetStatusQuietly(last, TTestStatus::Passed, 3.0);
    model.RollUpSuiteStatuses();
    model.ShowDensities({96, 120}, 120);
    EXPECT_EQ(RunCells(model), 0);
    EXPECT_EQ(model.Status(last), TTestStatus::Passed);
    EXPECT_DOUBLE_EQ(model.DurationMs(last), 3.0);
    model.SetDensityStatusQuietly(0, last, TTestStatus::Passed, 1.0);
    EXPECT_EQ(model.DensityStatus(1, last), TTestStatus::NotRun);
    EXPECT_EQ(RunCells(model), chain);

    // A new tree: no columns of the old one's nodes.
    model.SetRoot(ThreeLevelTree());
    EXPECT_EQ(model.DensityCount(), 0);
    EXPECT_EQ(model.columnCount(), TTestTreeModel::ColumnCount);
}

// Passes settle only when the run ends: once every test passed at a density, every suite
// above them, up to the root, shows passed in that density's column, and in no other.
TEST_P(DensityColumns, EveryTestPassedAtADensitySettlesEverySuiteAboveIt) {
    TTestTreeModel model;
    model.SetRoot(GetParam().Tree());
    model.ShowDensities({96, 120}, 120);
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.IsLeaf(node)) {
            model.SetDensityStatusQuietly(1, node, TTestStatus::Passed, 1.0);
        }
    }
    model.RollUpDensityStatuses();
    for (int node = 0; node < model.NodeCount(); ++node) {
        ASSERT_EQ(model.DensityStatus(1, node), TTestStatus::Passed) << node;
        ASSERT_EQ(model.DensityStatus(0, node), TTestStatus::NotRun) << node;
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, DensityColumns,
                         ::testing::Values(TDensityTreeCase{"NineNodes", ThreeLevelTree},
                                           TDensityTreeCase{"TenThousandTests", WideTree}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The name column as Run at all densities sets it: as wide as the names on view, though
// only they are measured.
class DensityNameColumn : public RunnerFixture {};

TEST_F(DensityNameColumn, IsAsWideAsTheNamesOnView) {
    const std::string longName = "TSuiteWhoseNameIsFarLongerThanTheNameColumnOfANarrowWindow";
    auto root = std::make_shared<TTestSuite>("Root");
    for (const std::string& name : {longName, std::string("TShort")}) {
        auto suite = std::make_shared<TTestSuite>(name);
        for (int t = 0; t < 2000; ++t) {
            suite->AddTest(StepTest({}));
        }
        root->AddTest(suite);
    }
    GUITestRunner::TGUITestRunner& form = NewRunner(root);
    form.Window()->resize(form.Window()->minimumSizeHint());
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    QTreeView& tree = *form.TestTree();
    tree.expandAll();
    const QModelIndex suite = form.Model().IndexOf(1);
    ASSERT_EQ(form.Model().Test(1).Name(), longName);
    const auto textEnd = [&] {
        return tree.visualRect(suite).left() +
               tree.fontMetrics().horizontalAdvance(QString::fromStdString(longName));
    };
    const auto nameEnd = [&] {
        QHeaderView& header = *tree.header();
        return header.sectionViewportPosition(TTestTreeModel::NameColumn) +
               header.sectionSize(TTestTreeModel::NameColumn);
    };
    ASSERT_LT(nameEnd(), textEnd()) << "the window is wide enough for the name already";

    form.SetConsoleProgram(QString::fromStdString(Dir("no such program")));
    form.RunAtAllDensities(); // ends at once, the columns made
    ASSERT_GT(form.Model().DensityCount(), 0);
    EXPECT_GE(nameEnd(), textEnd());
}

} // namespace RunnerTests
