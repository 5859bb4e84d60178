#include "platform/runner/window/TreeCommands.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace GUITestRunner {

// Everything is unchecked first, so earlier marks don't survive. Each record's node is then
// checked along with its ancestors until ParentOf gives a negative number; a record whose own node
// is negative checks nothing.
void CheckFailed(TTestTreeModel& model, const std::vector<TFailureRecord>& records) {
    model.SetAllChecked(false);
    for (const TFailureRecord& record : records) {
        for (int node = record.Node; node >= 0; node = model.ParentOf(node)) {
            model.SetChecked(node, true);
        }
    }
}

void ShowSuitesOnly(QTreeView& tree, const TTestTreeModel& model) {
    tree.collapseAll();
    for (int node = 0; node < model.NodeCount(); ++node) {
        const int first = model.FirstChild(node);
        bool holdsSuites = false;
        // Children are numbered consecutively from FirstChild, and the search stops at the first
        // one that is a suite.
        for (int i = 0; i < model.ChildCount(node) && !holdsSuites; ++i) {
            holdsSuites = !model.IsLeaf(first + i);
        }
        if (holdsSuites) {
            tree.expand(model.IndexOf(node));
        }
    }
}

// Qt's expandAll lays out every row again, 100,000 of them at every keystroke: only when a
// shown suite is still folded.
void ExpandShownSuites(QTreeView& tree, const TTestTreeModel& model) {
    for (int node = 0; node < model.NodeCount(); ++node) {
        if (model.IsLeaf(node) || !model.IsShown(node)) {
            continue;
        }
        const QModelIndex index = model.IndexOf(node);
        if (model.hasChildren(index) && !tree.isExpanded(index)) {
            tree.expandAll();
            return;
        }
    }
}

namespace {

// The shown column after `column` (-1: before the first), or -1 past the last.
int NextShownColumn(const QTreeView& view, int column) {
    const int count = view.header()->count();
    for (int next = std::max(column + 1, 0); next < count; ++next) {
        if (!view.isColumnHidden(next)) {
            return next;
        }
    }
    return -1;
}

// The order a click on a header's column first sorts it in, as Qt's header finds it.
Qt::SortOrder InitialOrder(const QTreeView& view, int column) {
    const QVariant order =
        view.model()->headerData(column, Qt::Horizontal, Qt::InitialSortOrderRole);
    return order.canConvert<int>() ? static_cast<Qt::SortOrder>(order.toInt()) : Qt::AscendingOrder;
}

// The unfocused look: the selection drawn as a muted band, with the text's own colour.
class TFocusBySelection : public QObject {
public:
    explicit TFocusBySelection(QAbstractItemView& view)
        : QObject(&view)
        , view_(view) {
        view.installEventFilter(this);
        Apply(view.hasFocus());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &view_ &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            // A menu or a context menu over the view takes the focus only for a moment.
            const auto* focus = static_cast<const QFocusEvent*>(event);
            if (focus->reason() != Qt::PopupFocusReason) {
                Apply(event->type() == QEvent::FocusIn);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Apply(bool focused) {
        // From the application's palette each time: a palette or style changed since
        // (the Pictures pane's pinned look aside) is followed.
        QPalette palette = view_.palette();
        const QPalette own = QApplication::palette(&view_);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (focused) {
                palette.setColor(group, QPalette::Highlight, own.color(group, QPalette::Highlight));
                palette.setColor(group, QPalette::HighlightedText,
                                 own.color(group, QPalette::HighlightedText));
            } else {
                palette.setColor(group, QPalette::Highlight, own.color(group, QPalette::Midlight));
                palette.setColor(group, QPalette::HighlightedText,
                                 own.color(group, QPalette::Text));
            }
        }
        view_.setPalette(palette);
    }

    QAbstractItemView& view_;
};

} // namespace

void SortByNextColumn(QTreeView& view) {
    QHeaderView& header = *view.header();
    if (view.isSortingEnabled()) {
        const int next = NextShownColumn(view, header.sortIndicatorSection());
        header.setSortIndicator(next, next < 0 ? Qt::AscendingOrder : InitialOrder(view, next));
        return;
    }
    // A view that sorts itself on its header's click (the failure list): clicked.
    int next = header.isSortIndicatorShown() ? NextShownColumn(view, header.sortIndicatorSection())
                                             : NextShownColumn(view, -1);
    if (next < 0) {
        next = NextShownColumn(view, -1);
    }
    if (next >= 0) {
        emit header.sectionClicked(next);
    }
}

void ReverseSortOrder(QTreeView& view) {
    QHeaderView& header = *view.header();
    const int column = header.sortIndicatorSection();
    if (view.isSortingEnabled()) {
        if (column >= 0) {
            header.setSortIndicator(column, header.sortIndicatorOrder() == Qt::AscendingOrder
                                                ? Qt::DescendingOrder
                                                : Qt::AscendingOrder);
        }
    } else if (header.isSortIndicatorShown() && column >= 0) {
        emit header.sectionClicked(column);
    }
}

QTreeView* SortTarget(std::initializer_list<QTreeView*> views) {
    for (QTreeView* view : views) {
        if (view && view->hasFocus()) {
            return view;
        }
    }
    return views.size() > 0 ? *views.begin() : nullptr;
}

void ResizePane(QSplitter& splitter, int pane, int steps) {
    QList<int> sizes = splitter.sizes();
    if (pane < 0 || pane >= sizes.size() || sizes.size() < 2 || steps == 0) {
        return;
    }
    const int other = pane + 1 < sizes.size() ? pane + 1 : pane - 1;
    if (splitter.widget(pane)->isHidden() || splitter.widget(other)->isHidden()) {
        return; // a hidden pane keeps the size it is shown again at
    }
    int total = 0;
    for (int size : sizes) {
        total += size;
    }
    const auto least = [&splitter](int index) {
        const QWidget* widget = splitter.widget(index);
        const QSize minimum = widget->minimumSize().expandedTo(widget->minimumSizeHint());
        return splitter.orientation() == Qt::Horizontal ? minimum.width() : minimum.height();
    };
    int change = std::max(1, total / 10) * steps;
    // Neither pane below its minimum: the step stops there.
    if (change > 0) {
        change = std::min(change, std::max(0, sizes[other] - least(other)));
    } else {
        change = std::max(change, std::min(0, least(pane) - sizes[pane]));
    }
    if (change == 0) {
        return;
    }
    sizes[pane] += change;
    sizes[other] -= change;
    splitter.setSizes(sizes);
}

void ShowFocusBySelection(QAbstractItemView& view) {
    new TFocusBySelection(view);
}

} // namespace GUITestRunner
