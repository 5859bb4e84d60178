// Which children of a node a view sees, and in which order: the filter hides tests whose
// path does not contain the filter text, and the sort order puts names A to Z or the
// slowest first. The
// tree itself stays as built; only the shown rows are laid out again, which for 100,000
// tests is one pass over precomputed case-folded paths.

#include "platform/runner/tree/TestTreeModel.h"

#include "platform/ui/Controls.h"

#include <QStringMatcher>

#include <algorithm>
#include <functional>

namespace GUITestRunner {

namespace {

// Between two nodes' texts: a character no filter typed into a line holds.
constexpr QChar TextEnd(u'\0');

void AppendFolded(QString& text, const std::string& name) {
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        text.append(QString::fromStdString(name).toCaseFolded());
        return;
    }
    // Most test names: folding ASCII is lowering it, with no string made per name.
    const qsizetype at = text.size();
    text.resize(at + static_cast<qsizetype>(name.size()));
    QChar* out = text.data() + at;
    for (char c : name) {
        *out++ = QChar(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
}

} // namespace

TTestTreeModel::TFoldedTexts TTestTreeModel::Fold(const std::vector<TNode>& nodes, bool paths) {
    TFoldedTexts texts;
    texts.Ends.assign(nodes.size(), 0);
    std::vector<int> starts(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        starts[i] = static_cast<int>(texts.Text.size());
        const int parent = nodes[i].Parent;
        if (paths && parent >= 0) {
            // Breadth first: the parent's path is in the buffer already. Room first, so
            // the buffer does not move while its own text is copied.
            const int length = texts.Ends[parent] - starts[parent];
            if (texts.Text.capacity() < texts.Text.size() + length + 1) {
                texts.Text.reserve(2 * (texts.Text.size() + length + 1));
            }
            texts.Text.append(QStringView(texts.Text).mid(starts[parent], length));
            texts.Text.append(u'/');
        }
        AppendFolded(texts.Text, nodes[i].Test->Name());
        texts.Ends[i] = static_cast<int>(texts.Text.size());
        texts.Text.append(TextEnd);
    }
    return texts;
}

const TTestTreeModel::TFoldedTexts& TTestTreeModel::FoldedTexts(bool paths) {
    TFoldedTexts& texts = paths ? paths_ : names_;
    if (texts.Ends.size() != nodes_.size()) {
        texts = Fold(nodes_, paths);
    }
    return texts;
}

std::vector<char> TTestTreeModel::ShownUnder(const QString& folded) {
    std::vector<char> shown(nodes_.size(), folded.isEmpty() ? 1 : 0);
    if (folded.isEmpty()) {
        return shown;
    }
    // Without a '/' a match lies inside one name, and a node's path matches when its
    // name or a name above it does: the short names do, and paths are made only for a
    // filter that spans them.
    const TFoldedTexts& texts = FoldedTexts(folded.contains(u'/'));
    // One scan of the buffer; after a hit, go on with the next node's text. The matcher
    // learns the filter once, not at each of the (up to 100,000) restarts; Qt's keeps its
    // skips in a table, where the standard searcher hashes every character it looks at.
    const QStringMatcher matcher(folded);
    const QStringView text(texts.Text);
    std::size_t node = 0;
    for (qsizetype at = 0; (at = matcher.indexIn(text, at)) >= 0;) {
        while (texts.Ends[node] < at) {
            ++node;
        }
        shown[node] = 1;
        at = texts.Ends[node] + 1;
    }
    // Everything below a match shows; parents come before their children.
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        shown[i] = shown[i] || shown[static_cast<std::size_t>(nodes_[i].Parent)];
    }
    // And every suite above one.
    for (std::size_t i = nodes_.size(); i-- > 1;) {
        if (shown[i]) {
            shown[static_cast<std::size_t>(nodes_[i].Parent)] = 1;
        }
    }
    return shown;
}

void TTestTreeModel::BuildShownRows() {
    SettleDurations(); // the order by time needs the suites' sums
    shown_.clear();
    shown_.reserve(nodes_.size());
    // A density's column sorts by its times as the time column does by its own.
    const std::span<double>* densityTimes =
        DensityOfColumn(sortColumn_) > 0
            ? &densityColumns_[static_cast<std::size_t>(sortColumn_ - ColumnCount)].DurationMs
            : nullptr;
    const auto timeOf = [&](int node) {
        return densityTimes ? (*densityTimes)[static_cast<std::size_t>(node)]
                            : durations_[static_cast<std::size_t>(node)];
    };
    const bool byDuration = sortColumn_ == DurationColumn || densityTimes;
    const bool byName = sortColumn_ == NameColumn;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    const TFoldedTexts* names = byName ? &FoldedTexts(false) : nullptr;
    const auto nameOf = [names](int node) {
        const int start = node == 0 ? 0 : names->Ends[static_cast<std::size_t>(node) - 1] + 1;
        return QStringView(names->Text)
            .mid(start, names->Ends[static_cast<std::size_t>(node)] - start);
    };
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
                return descending ? timeOf(a) > timeOf(b) : timeOf(a) < timeOf(b);
            });
        } else if (byName) {
            std::stable_sort(first, shown_.end(), [&](int a, int b) {
                const int order = nameOf(a).compare(nameOf(b));
                return descending ? order > 0 : order < 0;
            });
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
    const std::vector<char> shown = ShownUnder(folded);
    filter_ = folded;
    bool same = true;
    for (std::size_t i = 0; i < nodes_.size() && same; ++i) {
        same = nodes_[i].Shown == (shown[i] != 0);
    }
    if (same) {
        return; // most keystrokes of a word: the views have nothing to do
    }
    ChangeLayout([&] {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i].Shown = shown[i] != 0;
        }
        BuildShownRows();
        RecountAll();
    });
}

void TTestTreeModel::sort(int column, Qt::SortOrder order) {
    ui::CallGuarded([&] {
        if (column < SuiteOrder || column >= columnCount()) {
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
