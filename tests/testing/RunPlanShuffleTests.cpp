// A shuffled plan: the suites among themselves and the tests within each suite in an order
// of the seed's, each suite's tests together, the same tests as the plan it was made from,
// the same order for the same seed (here and on any other machine), and the tree untouched.

#include "platform/testing/TestFramework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace TestFramework;

class TShuffledCase : public TTestCase {
public:
    void TestA() {}
    void TestB() {}
    void TestC() {}
    void TestD() {}
    void TestE() {}
    PUBLISHED_TESTS(TShuffledCase, TTestCase, TestA, TestB, TestC, TestD, TestE)
};

class TPathRecorder : public ITestListener {
public:
    void TestFinished(const TTestRecord& record) override { paths.push_back(record.Path()); }
    std::vector<std::string> paths;
};

std::shared_ptr<TTestSuite> SuiteNamed(const std::string& name) {
    auto suite = std::make_shared<TTestSuite>(name);
    for (const TPublishedMethod& method : PublishedMethodsOf<TShuffledCase>()) {
        suite->AddTest(CreateTest<TShuffledCase>(method));
    }
    return suite;
}

// root: [S1: A..E] [S2: A..E] [S3: A..E [Inner: A..E]] [S4: A..E] [S5: A..E]
struct TShuffleTree {
    std::shared_ptr<TTestSuite> Root = std::make_shared<TTestSuite>("root");
    TShuffleTree() {
        for (const char* name : {"S1", "S2", "S3", "S4", "S5"}) {
            Root->AddTest(SuiteNamed(name));
        }
        std::static_pointer_cast<TTestSuite>(Root->Tests()[2])->AddTest(SuiteNamed("Inner"));
    }
    // Every test case, or those `keep` accepts, by chains from the root.
    TRunPlan Plan(bool (*keep)(const std::string& path) = nullptr) const {
        TRunPlan plan;
        std::vector<const ITest*> chain{Root.get()};
        Add(*Root, "", chain, plan, keep);
        return plan;
    }
    std::vector<std::string> Run(const TRunPlan& plan) const {
        TTestResult result;
        TPathRecorder recorder;
        result.AddListener(&recorder);
        result.Run(*Root, &plan);
        return recorder.paths;
    }

private:
    static void Add(const ITest& suite, const std::string& path, std::vector<const ITest*>& chain,
                    TRunPlan& plan, bool (*keep)(const std::string&)) {
        for (const ITestPtr& child : suite.Tests()) {
            const std::string childPath = path.empty() ? child->Name() : path + '.' + child->Name();
            chain.push_back(child.get());
            if (IsTestCase(*child)) {
                if (keep == nullptr || keep(childPath)) {
                    plan.Add(chain);
                }
            } else {
                Add(*child, childPath, chain, plan, keep);
            }
            chain.pop_back();
        }
    }
};

std::string SuiteOf(const std::string& path) {
    return path.substr(0, path.rfind('.'));
}

// The suites in the order a run first entered them, and whether each suite's tests ran
// together (a suite's own tests, and its inner suite's, without another suite's between).
std::vector<std::string> SuitesInOrder(const std::vector<std::string>& paths, bool* together) {
    std::vector<std::string> order;
    *together = true;
    for (const std::string& path : paths) {
        const std::string top = path.substr(0, path.find('.'));
        if (order.empty() || order.back() != top) {
            *together = *together && std::find(order.begin(), order.end(), top) == order.end();
            order.push_back(top);
        }
    }
    return order;
}

TEST(ShuffledPlan, RunsTheSameTestsWithEachSuiteTogetherInAnOrderOfTheSeeds) {
    const TShuffleTree tree;
    const TRunPlan plan = tree.Plan();
    const std::vector<std::string> declared = tree.Run(plan);
    ASSERT_EQ(declared.size(), 30u);
    std::set<std::vector<std::string>> suiteOrders;
    std::set<std::vector<std::string>> orders;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const TRunPlan shuffled = plan.Shuffled(*tree.Root, seed);
        EXPECT_EQ(shuffled.TestCount(), plan.TestCount());
        const std::vector<std::string> paths = tree.Run(shuffled);
        std::vector<std::string> sorted = paths;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = declared;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << "each test once";
        bool together = false;
        suiteOrders.insert(SuitesInOrder(paths, &together));
        EXPECT_TRUE(together) << "a suite's tests are not split";
        // Within the inner suite too: its five tests one after the other.
        const auto first = std::find_if(paths.begin(), paths.end(), [](const std::string& p) {
            return SuiteOf(p) == "S3.Inner";
        });
        ASSERT_LE(first + 5, paths.end());
        EXPECT_TRUE(std::all_of(first, first + 5,
                                [](const std::string& p) { return SuiteOf(p) == "S3.Inner"; }));
        orders.insert(paths);
    }
    // The suites' order and the tests' order within them both change with the seed.
    EXPECT_GE(suiteOrders.size(), 10u);
    EXPECT_EQ(orders.size(), 20u);
}

TEST(ShuffledPlan, WithinEachSuiteTheTestsMoveToo) {
    const TShuffleTree tree;
    const TRunPlan plan = tree.Plan();
    // The first test each suite runs, over several seeds: not always its first declared.
    std::map<std::string, std::set<std::string>> firsts;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        std::set<std::string> seen;
        for (const std::string& path : tree.Run(plan.Shuffled(*tree.Root, seed))) {
            if (seen.insert(SuiteOf(path)).second) {
                firsts[SuiteOf(path)].insert(path);
            }
        }
    }
    ASSERT_EQ(firsts.size(), 6u);
    for (const auto& [suite, tests] : firsts) {
        EXPECT_GE(tests.size(), 3u) << suite;
    }
}

TEST(ShuffledPlan, TheSameSeedGivesTheSameOrderAndTheTreeStaysAsItWas) {
    const TShuffleTree tree;
    const TRunPlan plan = tree.Plan();
    const std::vector<std::string> declared = tree.Run(plan);
    const TRunPlan shuffled = plan.Shuffled(*tree.Root, 4711);
    const std::vector<std::string> once = tree.Run(shuffled);
    EXPECT_NE(once, declared);
    EXPECT_EQ(tree.Run(shuffled), once) << "the same plan run again";
    EXPECT_EQ(tree.Run(plan.Shuffled(*tree.Root, 4711)), once) << "a plan made again";
    EXPECT_NE(tree.Run(plan.Shuffled(*tree.Root, 4712)), once);
    // The tests themselves were not reordered: the first plan and a run without one still
    // go in declaration order.
    EXPECT_EQ(tree.Run(plan), declared);
    TTestResult plain;
    TPathRecorder recorder;
    plain.AddListener(&recorder);
    plain.Run(*tree.Root);
    EXPECT_EQ(recorder.paths, declared);
    EXPECT_EQ(tree.Root->Tests()[0]->Name(), "S1");
}

// A seed replays its order on any machine and standard library: the generator and the
// cut to a range are the program's own, so this order of one suite is fixed for good.
TEST(ShuffledPlan, ASeedsOrderIsFixedOnEveryMachine) {
    auto root = std::make_shared<TTestSuite>("root");
    root->AddTest(SuiteNamed("S"));
    TRunPlan plan;
    for (const ITestPtr& test : root->Tests()[0]->Tests()) {
        plan.Add(std::vector<const ITest*>{root.get(), root->Tests()[0].get(), test.get()});
    }
    TTestResult result;
    TPathRecorder recorder;
    result.AddListener(&recorder);
    const TRunPlan shuffled = plan.Shuffled(*root, 1);
    result.Run(*root, &shuffled);
    EXPECT_EQ(recorder.paths,
              (std::vector<std::string>{"S.TestB", "S.TestC", "S.TestE", "S.TestD", "S.TestA"}));
}

// The same for a tree of suites: each suite's order is drawn as the run enters it, the
// suites before their tests, an inner suite's after the tests it is shuffled among; with a
// plan of some tests, only those are drawn among.
TEST(ShuffledPlan, ASeedsOrderOfATreeOfSuitesIsFixedToo) {
    const TShuffleTree tree;
    EXPECT_EQ(tree.Run(tree.Plan().Shuffled(*tree.Root, 1)),
              (std::vector<std::string>{
                  "S2.TestA",       "S2.TestE",       "S2.TestC",       "S2.TestB",
                  "S2.TestD",       "S3.TestB",       "S3.TestE",       "S3.TestD",
                  "S3.TestA",       "S3.TestC",       "S3.Inner.TestE", "S3.Inner.TestC",
                  "S3.Inner.TestA", "S3.Inner.TestB", "S3.Inner.TestD", "S5.TestD",
                  "S5.TestA",       "S5.TestE",       "S5.TestC",       "S5.TestB",
                  "S4.TestA",       "S4.TestE",       "S4.TestB",       "S4.TestC",
                  "S4.TestD",       "S1.TestA",       "S1.TestE",       "S1.TestD",
                  "S1.TestC",       "S1.TestB"}));
    const TRunPlan some = tree.Plan([](const std::string& path) {
        return !path.starts_with("S4.") && (path.ends_with("TestB") || path.ends_with("TestD"));
    });
    EXPECT_EQ(tree.Run(some.Shuffled(*tree.Root, 7)),
              (std::vector<std::string>{"S1.TestD", "S1.TestB", "S3.TestB", "S3.Inner.TestB",
                                        "S3.Inner.TestD", "S3.TestD", "S2.TestB", "S2.TestD",
                                        "S5.TestD", "S5.TestB"}));
}

// A plan's tests added in another order than the tree's (last suite first, each suite's
// tests backwards) hold the same tests: they shuffle to the same order.
TEST(ShuffledPlan, TheOrderAPlanWasMadeInChangesNothing) {
    const TShuffleTree tree;
    std::vector<std::vector<const ITest*>> chains;
    const std::function<void(const ITest&, std::vector<const ITest*>&)> collect =
        [&](const ITest& suite, std::vector<const ITest*>& chain) {
            for (const ITestPtr& child : suite.Tests()) {
                chain.push_back(child.get());
                if (IsTestCase(*child)) {
                    if (child->Name() != "TestC") {
                        chains.push_back(chain);
                    }
                } else {
                    collect(*child, chain);
                }
                chain.pop_back();
            }
        };
    std::vector<const ITest*> chain{tree.Root.get()};
    collect(*tree.Root, chain);
    TRunPlan inOrder;
    for (const std::vector<const ITest*>& added : chains) {
        inOrder.Add(added);
    }
    TRunPlan backwards;
    for (auto added = chains.rbegin(); added != chains.rend(); ++added) {
        backwards.Add(*added);
    }
    ASSERT_EQ(backwards.TestCount(), 24);
    for (std::uint32_t seed : {1u, 7u, 4711u}) {
        const std::vector<std::string> expected = tree.Run(inOrder.Shuffled(*tree.Root, seed));
        ASSERT_EQ(expected.size(), 24u);
        EXPECT_EQ(tree.Run(backwards.Shuffled(*tree.Root, seed)), expected) << seed;
    }
}

TEST(ShuffledPlan, KeepsOnlyThePlansTestsAndEntersNoSuiteWithoutOne) {
    const TShuffleTree tree;
    // Only the tests named TestB or TestD, and none of S4.
    const TRunPlan plan = tree.Plan([](const std::string& path) {
        return !path.starts_with("S4.") && (path.ends_with("TestB") || path.ends_with("TestD"));
    });
    const std::vector<std::string> declared = tree.Run(plan);
    ASSERT_EQ(declared.size(), 10u);
    for (std::uint32_t seed : {1u, 2u, 99999u}) {
        const TRunPlan shuffled = plan.Shuffled(*tree.Root, seed);
        EXPECT_EQ(shuffled.TestCount(), 10);
        std::vector<std::string> paths = tree.Run(shuffled);
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> expected = declared;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(paths, expected) << seed;
    }
    // An empty plan shuffles to an empty one.
    const TRunPlan none;
    EXPECT_EQ(none.Shuffled(*tree.Root, 3).TestCount(), 0);
    EXPECT_TRUE(tree.Run(none.Shuffled(*tree.Root, 3)).empty());
}

} // namespace
