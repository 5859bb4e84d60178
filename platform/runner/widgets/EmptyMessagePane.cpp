// The empty message pane drawn as a read-only QPlainTextEdit draws itself: the scroll area's
// frame and viewport, and the placeholder, wrapped, past the document's margin.

#include "platform/runner/widgets/EmptyMessagePane.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>

#include <utility>

namespace GUITestRunner {

namespace {

// QPlainTextEdit's document margin.
constexpr int DocumentMargin = 4;

} // namespace

TEmptyMessagePane::TEmptyMessagePane(const QString& placeholder,
                                     std::function<QAbstractScrollArea*()> reached)
    : placeholder_(placeholder)
    , reached_(std::move(reached)) {
    // The text field's focus and pointer.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
}

// The viewport's: its base colour is filled by the viewport itself.
void TEmptyMessagePane::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().placeholderText().color());
    // Where QPlainTextEdit draws it: the document's margin left and above, none right or
    // below (the wrap width and the clip show it).
    painter.drawText(viewport()->rect().adjusted(DocumentMargin, DocumentMargin, 0, 0),
                     Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

void TEmptyMessagePane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    reached_();
}

void TEmptyMessagePane::mousePressEvent(QMouseEvent* event) {
    QAbstractScrollArea::mousePressEvent(event);
    reached_();
}

void TEmptyMessagePane::contextMenuEvent(QContextMenuEvent* event) {
    if (QAbstractScrollArea* pane = reached_()) {
        QWidget* viewport = pane->viewport();
        QContextMenuEvent there(event->reason(), viewport->mapFromGlobal(event->globalPos()),
                                event->globalPos(), event->modifiers());
        QCoreApplication::sendEvent(viewport, &there);
    }
}

} // namespace GUITestRunner
