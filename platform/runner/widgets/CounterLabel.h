#pragma once

// A counter's value ("8") under its caption ("Tests"): to a screen reader one labelled value,
// "Tests: 8", whatever either label says now (a run at several densities renames Tests to
// Pairs). The caption names the value as its buddy, so it is no control of its own.

#include <QLabel>
#include <QPointer>

namespace GUITestRunner {

class TCounterLabel : public QLabel {
    Q_OBJECT
public:
    // `caption` is made the value's buddy.
    explicit TCounterLabel(QLabel& caption, QWidget* parent = nullptr);
    // "Tests: 8".
    QString SpokenText() const;
    QLabel* Caption() const { return caption_; }

private:
    QPointer<QLabel> caption_;
};

} // namespace GUITestRunner
