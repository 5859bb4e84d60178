#pragma once

// The status line: a label that, when the window is too narrow for its sentence, leaves
// out the middle ("Could not save … Permission denied"), so the start and the reason at
// the end stay readable, and shows the whole sentence as its tooltip.

#include <QLabel>

namespace GUITestRunner {

class TStatusLine : public QLabel {
    Q_OBJECT
public:
    explicit TStatusLine(const QString& text = {}, QWidget* parent = nullptr);
    // The text as painted in the present width; text() stays the whole sentence.
    QString ShownText() const;
    // Any width will do: a long sentence never widens the window.
    QSize minimumSizeHint() const override;
    // Has a screen reader read the sentence now, wherever the focus is (a run's end): as
    // an alert, beside the name change every new text makes.
    void Announce();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

} // namespace GUITestRunner
