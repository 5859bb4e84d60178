/*
 * Paints a one-line sentence fitted to the label's present width. ShownText works out the fitted
 * form anew at each call, and both the painting and the tooltip rely on it, so they agree on
 * whether something is left out. The label's own text is never altered.
 */
#include "platform/runner/widgets/StatusLine.h"

#include "platform/ui/Controls.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace GUITestRunner {

TStatusLine::TStatusLine(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    // Keeps characters such as < from being read as markup, so the text measured is the text
    // drawn.
    setTextFormat(Qt::PlainText);
}

QString TStatusLine::ShownText() const {
    const QFontMetrics metrics = fontMetrics();
    const QString whole = text();
    const int room = contentsRect().width();
    if (metrics.horizontalAdvance(whole) <= room) {
        return whole;
    }
    // The longest word is most often a path: shorten it first, so the sentence around it
    // (what failed and why) stays whole.
    qsizetype start = 0;
    qsizetype length = 0;
    // Walks the words between spaces; of several equally long ones the first is kept.
    for (qsizetype i = 0; i < whole.size();) {
        qsizetype end = i;
        while (end < whole.size() && !whole[end].isSpace()) {
            ++end;
        }
        if (end - i > length) {
            start = i;
            length = end - i;
        }
        i = end + 1;
    }
    const QString outside = whole.left(start) + whole.mid(start + length);
    // What remains for the word once the rest of the sentence is drawn whole; negative if even
    // that does not fit.
    const int left = room - metrics.horizontalAdvance(outside);
    const QString word = whole.mid(start, length);
    // Shortening the word needs room for at least its first letter, the ellipsis and its last
    // letter. Otherwise the whole sentence loses its middle.
    if (length > 1 && left >= metrics.horizontalAdvance(word.left(1) + u'…' + word.right(1))) {
        return whole.left(start) + metrics.elidedText(word, Qt::ElideMiddle, left) +
               whole.mid(start + length);
    }
    return metrics.elidedText(whole, Qt::ElideMiddle, room);
}

QSize TStatusLine::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("W…W")),
            QLabel::minimumSizeHint().height()};
}

void TStatusLine::Announce() {
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

void TStatusLine::paintEvent(QPaintEvent*) {
    ui::CallGuarded([this] {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                              ShownText(), foregroundRole());
    });
}

bool TStatusLine::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole sentence, only when part of it is left out.
        const QString shown = ShownText();
        if (shown != text()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        // Reports the event as handled, so QLabel does not process the tooltip as well.
        return true;
    }
    return QLabel::event(event);
}

} // namespace GUITestRunner
