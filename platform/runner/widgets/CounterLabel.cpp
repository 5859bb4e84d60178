/*
 * Joins a caption's current text and the value's into one spoken phrase, or gives the value alone
 * once the caption is destroyed.
 */
#include "platform/runner/widgets/CounterLabel.h"

#include "platform/runner/widgets/RunnerAccessibility.h"

namespace GUITestRunner {

TCounterLabel::TCounterLabel(QLabel& caption, QWidget* parent)
    : QLabel(parent)
    , caption_(&caption) {
    InstallRunnerAccessibility();
    caption.setBuddy(this);
}

QString TCounterLabel::SpokenText() const {
    return caption_ ? caption_->text() + QStringLiteral(": ") + text() : text();
}

} // namespace GUITestRunner
