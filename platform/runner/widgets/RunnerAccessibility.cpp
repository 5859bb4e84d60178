#include "platform/runner/widgets/RunnerAccessibility.h"

#include "platform/runner/widgets/CounterLabel.h"
#include "platform/runner/widgets/RunProgressBar.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace GUITestRunner {

namespace {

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
    const TRunProgressBar& Bar() const { return *static_cast<const TRunProgressBar*>(widget()); }
};

class TCounterAccessible : public QAccessibleWidget {
public:
    explicit TCounterAccessible(TCounterLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto& label = *static_cast<const TCounterLabel*>(widget());
        if (t == QAccessible::Name && label.accessibleName().isEmpty()) {
            return label.SpokenText();
        }
        if (t == QAccessible::Value) {
            return label.text();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* RunnerFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(TRunProgressBar::staticMetaObject.className())) {
        return new TProgressAccessible(static_cast<TRunProgressBar*>(object));
    }
    if (key == QLatin1String(TCounterLabel::staticMetaObject.className())) {
        return new TCounterAccessible(static_cast<TCounterLabel*>(object));
    }
    return nullptr;
}

} // namespace

void InstallRunnerAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&RunnerFactory);
        return true;
    }();
    (void)installed;
}

} // namespace GUITestRunner
