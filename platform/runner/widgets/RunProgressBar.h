#pragma once

// The run's progress bar: a flat bar in two solid colours, so that its filled length and
// its state (all passed so far, or not) can be read off a screenshot by exact colour.

#include <QColor>
#include <QWidget>

namespace GUITestRunner {

// PassColour while every test so far passed, FailColour from the first failure or error.
inline constexpr QRgb PassColour = 0x2E9E44;
inline constexpr QRgb FailColour = 0xD0312D;

class TRunProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TRunProgressBar(QWidget* parent = nullptr);
    void Reset(int maximum);
    void SetValue(int value);
    void SetFailed(bool failed);
    int Maximum() const { return maximum_; }
    int Value() const { return value_; }
    bool Failed() const { return failed_; }
    // The colour the filled part is painted in now.
    QRgb BarColour() const { return failed_ ? FailColour : PassColour; }
    // The value as a screen reader says it: "3 of 8 run".
    QString ValueText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Paint();
    // Tells a screen reader the value changed.
    void ValueChanged();

    int maximum_ = 0;
    int value_ = 0;
    bool failed_ = false;
};

} // namespace GUITestRunner
