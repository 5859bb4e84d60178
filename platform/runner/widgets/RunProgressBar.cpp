/*
 * Keeps a count between 0 and a maximum plus a failed flag, and paints them as a framed bar. Reset
 * has to come before SetValue, because the maximum starts at 0 and values are clamped to it.
 * Changes of state schedule a repaint, and changes of the count also notify accessibility clients.
 */
#include "platform/runner/widgets/RunProgressBar.h"

#include "platform/runner/widgets/RunnerAccessibility.h"
#include "platform/ui/Controls.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

namespace GUITestRunner {

TRunProgressBar::TRunProgressBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName("ProgressBar");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    InstallRunnerAccessibility();
    setAccessibleName("Progress");
}

QString TRunProgressBar::ValueText() const {
    return QStringLiteral("%1 of %2 run").arg(value_).arg(maximum_);
}

void TRunProgressBar::ValueChanged() {
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value_);
        QAccessible::updateAccessibility(&event);
    }
}

void TRunProgressBar::Reset(int maximum) {
    maximum_ = std::max(0, maximum);
    value_ = 0;
    failed_ = false;
    update();
    // Sent even if the value was 0 already, since a new maximum changes the spoken text too.
    ValueChanged();
}

void TRunProgressBar::SetValue(int value) {
    // With a maximum of 8, 9 becomes 8 and -1 becomes 0.
    value = std::clamp(value, 0, maximum_);
    if (value != value_) {
        value_ = value;
        update();
        ValueChanged();
    }
}

void TRunProgressBar::SetFailed(bool failed) {
    if (failed != failed_) {
        failed_ = failed;
        update();
    }
}

QSize TRunProgressBar::sizeHint() const {
    return {200, fontMetrics().height() + 6};
}

void TRunProgressBar::paintEvent(QPaintEvent*) {
    // Qt calls this: nothing may leave it.
    ui::CallGuarded([this] { Paint(); });
}

void TRunProgressBar::Paint() {
    QPainter painter(this);
    // A one-pixel pen draws on the far edges, so the frame is one pixel smaller to stay inside.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    if (maximum_ > 0 && value_ > 0 && inner.width() > 0) {
        // Multiplied in 64 bits and rounded down: 3 of 8 in an inner width of 196 fills 73 pixels.
        const int filled = static_cast<int>(static_cast<qint64>(inner.width()) * value_ / maximum_);
        painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()),
                         QColor::fromRgb(BarColour()));
    }
}

} // namespace GUITestRunner
