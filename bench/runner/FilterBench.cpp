// bench_filter model|proxy N : milliseconds per keystroke of the tree's filter with N tests
// (1,000 suites of N/1000), the view's update included. "model" is the tree model's own
// filter; "proxy" is Qt's QSortFilterProxyModel with recursive filtering on the same tree,
// the other way we could have taken. Each keystroke is timed to the view's new layout and
// a repaint of what it shows. Prints "median max" wall-clock milliseconds over a typed and
// erased word, then the same in CPU time of the thread, which other programs busy on a
// shared machine do not inflate. With "a11y" last: accessibility on and the tree read once,
// as a screen reader does (ReaderOn.h).

#include "BenchTree.h"
#include "ReaderOn.h"
#include "platform/runner/tree/TestTreeModel.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bench::ThreadCpuMs;

// 1,000 suites of count / 1,000 tests each.
TestFramework::ITestPtr Tree(int count) {
    return bench::Tree("bench_filter", 1000, count / 1000);
}

// A tree view that lays its rows out when asked, as its own event loop would.
class TView : public QTreeView {
public:
    using QTreeView::executeDelayedItemsLayout;
};

} // namespace

int main(int argc, char** argv) {
    const bool reader = bench::ReaderAsked(argc, argv);
    const int args = reader ? 4 : 3;
    const bool proxy = argc == args && std::strcmp(argv[1], "proxy") == 0;
    if (argc != args || (!proxy && std::strcmp(argv[1], "model") != 0)) {
        std::fprintf(stderr, "usage: bench_filter model|proxy COUNT [a11y]\n");
        return 2;
    }
    // Offscreen, unless the caller chose a platform: beside a reader (reader.sh), the display
    // it gives, as offscreen has no accessibility bridge.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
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
    if (reader && !bench::ReadLikeAScreenReader(view)) {
        return 1;
    }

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
