#pragma once

// The window's style: the application's own, but the menu bar's and the tool bar's overflow
// arrows are read when first painted. Qt builds those hidden buttons with the menu bar and
// the tool bar, and reading their PNGs loads every image plugin first (milliseconds and
// hundreds of kilobytes before the window appears, for buttons seldom shown).

#include <QProxyStyle>

namespace GUITestRunner {

class TLazyIconStyle : public QProxyStyle {
public:
    // Takes `base` over (a style of Qt's, such as the application's).
    explicit TLazyIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes the application's style a TLazyIconStyle over the style it has, once.
void UseLazyIconStyle();

} // namespace GUITestRunner
