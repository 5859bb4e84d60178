// bench_filter model|proxy N : milliseconds per keystroke of the tree's filter with N tests
// (1,000 suites of N/1000), the view's update included. "model" is the tree model's own
// filter; "proxy" is Qt's QSortFilterProxyModel with recursive filtering on the same tree,
// the other way we could have taken. Each keystroke is timed to the view's new layout and
// a repaint of what it shows. Prints "median max" wall-clock milliseconds over a typed and
// erased word, then the same in CPU time of the thread, which other programs busy on a
// shared machine do not inflate.

#include "platform/runner/tree/TestTreeModel.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A test with a name of its own and nothing to run: only the tree is measured.
class TNamedTest : public TestFramework::ITest {
public:
    explicit TNamedTest(std::string name)
        : name_(std::move(name)) {}
    const std::string& Name() const override { return name_; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    const std::vector<TestFramework::ITestPtr>& Tests() const override { return none_; }
    int CountTestCases() const override { return 1; }
    int CountEnabledTestCases() const override { return enabled_ ? 1 : 0; }
    void Run(TestFramework::TTestResult&) override {}

private:
    std::string name_;
    bool enabled_ = true;
    std::vector<TestFramework::ITestPtr> none_;
};

TestFramework::ITestPtr Tree(int count) {
    auto root = std::make_shared<TestFramework::TTestSuite>("bench_filter");
    const int suites = 1000;
    for (int s = 0; s < suites; ++s) {
        auto suite = std::make_shared<TestFramework::TTestSuite>("TSuite" + std::to_string(s));
        for (int t = 0; t < count / suites; ++t) {
            suite->AddTest(std::make_shared<TNamedTest>("TestCase" + std::to_string(t) + "Scales"));
        }
        root->AddTest(suite);
    }
    return root;
}

// A tree view that lays its rows out when asked, as its own event loop would.
class TView : public QTreeView {
public:
    using QTreeView::executeDelayedItemsLayout;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const bool proxy = argc == 3 && std::strcmp(argv[1], "proxy") == 0;
    if (argc != 3 || (!proxy && std::strcmp(argv[1], "model") != 0)) {
        std::fprintf(stderr, "usage: bench_filter model|proxy COUNT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    GUITestRunner::TTestTreeModel model;
    model.SetRoot(Tree(std::atoi(argv[2])));
    QSortFilterProxyModel filterProxy;
    filterProxy.setRecursiveFilteringEnabled(true);
    filterProxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    filterProxy.setSourceModel(&model);

    TView view;
    view.setUniformRowHeights(true);
    view.setModel(proxy ? static_cast<QAbstractItemModel*>(&filterProxy) : &model);
    view.resize(800, 600);
    view.show();
    view.expandAll(); // the worst case: every matching row is laid out
    QCoreApplication::processEvents();

    // Typing a word that every suite keeps a match of, then erasing it: no suite is
    // hidden, so the view lays out every shown row of an expanded tree at each keystroke.
    const std::string word = "testcase7scales";
    std::vector<std::string> keystrokes;
    for (std::size_t n = 1; n <= word.size(); ++n) {
        keystrokes.push_back(word.substr(0, n));
    }
    for (std::size_t n = word.size(); n-- > 0;) {
        keystrokes.push_back(word.substr(0, n));
    }
    std::vector<double> ms;
    std::vector<double> cpuMs;
    for (const std::string& text : keystrokes) {
        const double cpuStart = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        if (proxy) {
            filterProxy.setFilterFixedString(QString::fromStdString(text));
        } else {
            model.SetFilter(QString::fromStdString(text));
        }
        view.executeDelayedItemsLayout(); // only when the model asked for one
        view.viewport()->repaint();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        cpuMs.push_back(ThreadCpuMs() - cpuStart);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    std::printf("%.2f %.2f %.2f %.2f\n", ms[ms.size() / 2], ms.back(), cpuMs[cpuMs.size() / 2],
                cpuMs.back());
    return 0;
}
