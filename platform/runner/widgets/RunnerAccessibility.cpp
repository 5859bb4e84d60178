/*
 * Answers Qt's requests for accessible interfaces of three widget classes through one factory that
 * matches on the class name. The progress bar and the counter get interfaces that read the live
 * widget at each question. The tree gets a wrapper around Qt's own interface, which hands out
 * wrapped cells and forwards nearly everything else. The wrapped cells are made on demand, kept in
 * Qt's cache under an id, and dropped when rows or columns change or the tree's interface goes.
 * While Qt's own tree interface is being made, the factory is entered a second time and has to
 * decline.
 */
#include "platform/runner/widgets/RunnerAccessibility.h"

#include "platform/runner/tree/TestTreeView.h"
#include "platform/runner/widgets/CounterLabel.h"
#include "platform/runner/widgets/RunProgressBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <map>

namespace GUITestRunner {

namespace {

// The value interface is a second base class, and clients reach it only through interface_cast.
class TProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TProgressAccessible(TRunProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override {
        // The value in words also as the description: not every client reads a value's text.
        if (t == QAccessible::Value || t == QAccessible::Description) {
            return Bar().ValueText();
        }
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            // The cast matters: the result travels as a void pointer, so it must already point at
            // the value interface part of the object, not at its start.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return Bar().Value(); }
    void setCurrentValue(const QVariant&) override {} // the run sets it, no one else
    QVariant maximumValue() const override { return Bar().Maximum(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The constructor accepts nothing but a TRunProgressBar, so the downcast holds.
    const TRunProgressBar& Bar() const { return *static_cast<const TRunProgressBar*>(widget()); }
};

// Speaks a counter as one phrase for its name, and gives the label's bare text as its value.
class TCounterAccessible : public QAccessibleWidget {
public:
    explicit TCounterAccessible(TCounterLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto& label = *static_cast<const TCounterLabel*>(widget());
        // An accessible name set on the label wins: the question then goes to the base class,
        // which returns that name.
        if (t == QAccessible::Name && label.accessibleName().isEmpty()) {
            return label.SpokenText();
        }
        if (t == QAccessible::Value) {
            return label.text();
        }
        return QAccessibleWidget::text(t);
    }
};

// The test tree's cells as Qt makes them, but for their Toggle action: on a cell with a
// check box it ticks or unticks the test as Space does (Qt's own toggles the row's
// selection, which in a view of one selected row does nothing). Qt's interfaces cannot be
// derived from, so these wrap them and pass the rest through.
class TTreeAccessible;

// Holds references to the tree's wrapper and to Qt's cell, and owns neither. The tree's wrapper
// deletes it through Qt's cache, and must do so before Qt's cell goes.
class TCellAccessible : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleActionInterface {
public:
    TCellAccessible(TTreeAccessible& tree, QAccessibleInterface& inner)
        : tree_(tree)
        , inner_(inner) {}

    QAccessibleInterface& Inner() const { return inner_; }

    bool isValid() const override { return inner_.isValid(); }
    // A cell has no QObject of its own, so it is registered and found again by its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return inner_.window(); }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return inner_.text(t); }
    void setText(QAccessible::Text t, const QString& text) override { inner_.setText(t, text); }
    QRect rect() const override { return inner_.rect(); }
    QAccessible::Role role() const override { return inner_.role(); }
    QAccessible::State state() const override { return inner_.state(); }
    // The table cell and action interfaces must come from this object: the first so that table()
    // leads back to the wrapping tree, the second so that a toggle reaches doAction below. Other
    // kinds come from Qt's cell.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return inner_.interface_cast(type);
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return Cell().isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return Cell().columnHeaderCells();
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return Cell().rowHeaderCells(); }
    int columnIndex() const override { return Cell().columnIndex(); }
    int rowIndex() const override { return Cell().rowIndex(); }
    int columnExtent() const override { return Cell().columnExtent(); }
    int rowExtent() const override { return Cell().rowExtent(); }
    QAccessibleInterface* table() const override;

    // QAccessibleActionInterface
    QStringList actionNames() const override {
        // Qt's cell may have no action interface, and then there are no actions to name.
        return inner_.actionInterface() ? inner_.actionInterface()->actionNames() : QStringList();
    }
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override {
        return inner_.actionInterface() ? inner_.actionInterface()->keyBindingsForAction(action)
                                        : QStringList();
    }

private:
    // Not checked for null here, because Wrapped makes a cell only around an interface that has a
    // table cell interface.
    QAccessibleTableCellInterface& Cell() const { return *inner_.tableCellInterface(); }

    TTreeAccessible& tree_;
    QAccessibleInterface& inner_;
};

// Stands in for Qt's interface of the test tree. Whatever returns a cell passes it through
// Wrapped, and whatever takes one passes it through Unwrapped, so clients see the wrappers while
// Qt's interface sees its own cells.
class TTreeAccessible : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    TTreeAccessible(TTestTreeView* view, QAccessibleInterface* inner)
        : view_(view)
        , inner_(inner)
        , innerId_(QAccessible::uniqueId(inner)) {}
    ~TTreeAccessible() override {
        // The cells go first, since they refer both to this object and to Qt's cells.
        DropCells();
        // Qt's own interface of the view, which only this one reaches; unless Qt's cache
        // freed it already (at exit it frees every interface, in any order).
        if (QAccessible::accessibleInterface(innerId_) == inner_) {
            QAccessible::deleteAccessibleInterface(innerId_);
        }
    }

    TTestTreeView* View() const { return view_; }
    // A data cell of Qt's wrapped (made once per cell of Qt's), anything else as it is.
    QAccessibleInterface* Wrapped(QAccessibleInterface* inner) const {
        // Null comes back as null, so callers can pass on Qt's answer without a check of their
        // own.
        if (!inner || !inner->tableCellInterface()) {
            return inner;
        }
        const auto found = cells_.find(inner);
        if (found != cells_.end()) {
            // Asking twice for one cell gives the same object, whether the way there was child,
            // childAt, cellAt or the selection.
            return QAccessible::accessibleInterface(found->second);
        }
        // The getters are const in Qt's interface, yet the cell must later return this tree as a
        // non-const parent; hence the cast.
        auto* cell = new TCellAccessible(const_cast<TTreeAccessible&>(*this), *inner);
        // Registering hands the cell to Qt's cache, so it is deleted by its id and never directly.
        cells_.emplace(inner, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    // The way back from Wrapped: a wrapper yields Qt's cell, and another interface, or null, is
    // returned unchanged.
    static QAccessibleInterface* Unwrapped(const QAccessibleInterface* outer) {
        if (const auto* cell = dynamic_cast<const TCellAccessible*>(outer)) {
            return &cell->Inner();
        }
        return const_cast<QAccessibleInterface*>(outer);
    }

    // The view is tested first, so Qt's interface is not asked once the view has been destroyed.
    bool isValid() const override { return view_ && inner_->isValid(); }
    QObject* object() const override { return view_; }
    QWindow* window() const override { return inner_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return inner_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return Wrapped(inner_->focusChild()); }
    QAccessibleInterface* childAt(int x, int y) const override {
        return Wrapped(inner_->childAt(x, y));
    }
    QAccessibleInterface* parent() const override { return inner_->parent(); }
    QAccessibleInterface* child(int index) const override { return Wrapped(inner_->child(index)); }
    int childCount() const override { return inner_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Qt's interface knows only its own cells and would not recognise a wrapper.
        return inner_->indexOfChild(Unwrapped(child));
    }
    QString text(QAccessible::Text t) const override { return inner_->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { inner_->setText(t, text); }
    QRect rect() const override { return inner_->rect(); }
    QAccessible::Role role() const override { return inner_->role(); }
    QAccessible::State state() const override { return inner_->state(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Table questions must come here, or cellAt and selectedCells would hand out Qt's bare
        // cells without the changed Toggle.
        if (type == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return inner_->interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return Table().caption(); }
    QAccessibleInterface* summary() const override { return Table().summary(); }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return Wrapped(Table().cellAt(row, column));
    }
    int selectedCellCount() const override { return Table().selectedCellCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells = Table().selectedCells();
        for (QAccessibleInterface*& cell : cells) {
            cell = Wrapped(cell);
        }
        return cells;
    }
    QString columnDescription(int column) const override {
        return Table().columnDescription(column);
    }
    QString rowDescription(int row) const override { return Table().rowDescription(row); }
    int selectedColumnCount() const override { return Table().selectedColumnCount(); }
    int selectedRowCount() const override { return Table().selectedRowCount(); }
    int columnCount() const override { return Table().columnCount(); }
    int rowCount() const override { return Table().rowCount(); }
    QList<int> selectedColumns() const override { return Table().selectedColumns(); }
    QList<int> selectedRows() const override { return Table().selectedRows(); }
    bool isColumnSelected(int column) const override { return Table().isColumnSelected(column); }
    bool isRowSelected(int row) const override { return Table().isRowSelected(row); }
    bool selectRow(int row) override { return Table().selectRow(row); }
    bool selectColumn(int column) override { return Table().selectColumn(column); }
    bool unselectRow(int row) override { return Table().unselectRow(row); }
    bool unselectColumn(int column) override { return Table().unselectColumn(column); }
    // The order counts: the wrappers are dropped before Qt hears of the change, because they hold
    // references to the cells Qt is about to free. A mere change of data keeps both sets of cells.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // Qt's view drops its cells on a change of rows or columns: so do these.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
            DropCells();
        }
        Table().modelChange(event);
    }

private:
    // TreeInterface builds this object only around an interface that has a table interface, so the
    // pointer is not null.
    QAccessibleTableInterface& Table() const { return *inner_->tableInterface(); }
    void DropCells() {
        // The map is emptied before the first deletion, so nothing reached from a deletion can
        // find an id that is on its way out. A moved-from map has unspecified contents, which is
        // why it is cleared as well.
        const auto cells = std::move(cells_);
        cells_.clear();
        for (const auto& [inner, id] : cells) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // Becomes null by itself when the view is destroyed; users of View() must check it.
    QPointer<TTestTreeView> view_;
    QAccessibleInterface* inner_;
    // Taken while the interface is surely alive, so that the destructor can ask the cache about it
    // without touching a pointer that may be stale.
    QAccessible::Id innerId_;
    // Keyed by the address of Qt's cell, so entries must not outlive those cells: a new cell could
    // be given an old address. Mutable because const getters fill it.
    mutable std::map<const QAccessibleInterface*, QAccessible::Id> cells_;
};

// The wrapping tree, not Qt's, so that a client going up to the parent and down again still meets
// wrapped cells.
QAccessibleInterface* TCellAccessible::parent() const {
    return &tree_;
}

QAccessibleInterface* TCellAccessible::table() const {
    return &tree_;
}

// Handles Toggle itself when the view still exists, has a model and shows a checkable item at the
// cell's place. Every other case falls through to the action of Qt's cell, if it has one.
void TCellAccessible::doAction(const QString& action) {
    TTestTreeView* view = tree_.View();
    if (action == toggleAction() && view && view->model()) {
        // The cell's index, from where Qt's cell says it lies (it keeps its index private).
        const QRect cell = inner_.rect();
        // The cell's rectangle is in screen coordinates while indexAt expects those of the
        // viewport.
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(cell.center()));
        if (index.isValid() && (index.flags() & Qt::ItemIsUserCheckable)) {
            // As Space does: a box ticked becomes unticked, any other ticked.
            const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // Goes through the model, so the change is subject to the model's own rules. A partly
            // ticked box counts as not ticked and becomes ticked.
            view->model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
    if (QAccessibleActionInterface* actions = inner_.actionInterface()) {
        actions->doAction(action);
    }
}

// Qt's own interface of the view, made by Qt's factory: this factory stands aside while Qt
// makes it (the view is asked for again, as the class it derives from).
bool makingInner = false;

// Runs nested in itself: the query below makes Qt ask the factories again with the same class
// name. The inner call returns null, so Qt moves on to the base class's name and finds its own
// tree interface. Without the flag the two would call each other without end.
QAccessibleInterface* TreeInterface(TTestTreeView* view) {
    if (makingInner) {
        return nullptr;
    }
    makingInner = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(view);
    // Cleared at once, so that the next tree view gets a wrapper too.
    makingInner = false;
    // The wrapper's table methods need a table interface, so none is made without one.
    if (!inner || !inner->tableInterface()) {
        return nullptr;
    }
    return new TTreeAccessible(view, inner);
}

// Qt calls this with the object's class name and then, while the answer is null, with the names of
// its base classes. A matching key therefore proves the cast, for derived classes as well. The
// names come from the meta-objects because className() includes the namespace.
QAccessibleInterface* RunnerFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(TTestTreeView::staticMetaObject.className())) {
        return TreeInterface(static_cast<TTestTreeView*>(object));
    }
    if (key == QLatin1String(TRunProgressBar::staticMetaObject.className())) {
        return new TProgressAccessible(static_cast<TRunProgressBar*>(object));
    }
    if (key == QLatin1String(TCounterLabel::staticMetaObject.className())) {
        return new TCounterAccessible(static_cast<TCounterLabel*>(object));
    }
    // Null tells Qt to go on looking elsewhere.
    return nullptr;
}

} // namespace

void InstallRunnerAccessibility() {
    // The initialiser of a function's static runs on the first call alone, so later widgets
    // install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&RunnerFactory);
        return true;
    }();
    (void)installed;
}

} // namespace GUITestRunner
