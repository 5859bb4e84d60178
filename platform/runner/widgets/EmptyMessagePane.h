#pragma once

// What the empty message pane shows (a read-only text field with its placeholder), drawn
// without the text field. The field's text document, its layout and its editing code cost
// about a third of a megabyte at start-up, for a pane that stays empty until a failure is
// selected; this stands in for it until then, or until the user reaches it.

#include <QAbstractScrollArea>
#include <QString>

#include <functional>

namespace GUITestRunner {

// A scroll area as the text field is one: the same frame, viewport, sizes and size policy, so
// that the window is laid out as it will be with the real pane.
class TEmptyMessagePane : public QAbstractScrollArea {
public:
    // `reached` is called when the user clicks, opens the context menu of or tabs into the
    // pane: it puts the real pane in this one's place, gives it the focus and returns it
    // (a context menu asked for here opens there).
    TEmptyMessagePane(const QString& placeholder, std::function<QAbstractScrollArea*()> reached);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString placeholder_;
    std::function<QAbstractScrollArea*()> reached_;
};

} // namespace GUITestRunner
