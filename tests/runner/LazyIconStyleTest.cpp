// The window's style reads the menu bar's and tool bar's overflow arrows only when they are
// first drawn: the arrows must still be the application style's own, in either direction,
// and show when a narrow window pushes commands out of its tool bar; every other icon is the
// base style's unchanged.

#include "platform/runner/window/LazyIconStyle.h"
#include "RunnerFixture.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

using namespace RunnerTests;
using GUITestRunner::TLazyIconStyle;

QImage Pixels(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(LazyIconStyle, GivesTheBaseStylesIconsInEitherDirection) {
    std::unique_ptr<QStyle> base(QStyleFactory::create("Fusion"));
    ASSERT_TRUE(base);
    TLazyIconStyle lazy(QStyleFactory::create("Fusion"));
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
        QStyle::SP_DialogOkButton, QStyle::SP_FileDialogNewFolder};
    for (const QStyle::StandardPixmap icon : icons) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            const QIcon expected = base->standardIcon(icon, &option);
            const QIcon got = lazy.standardIcon(icon, &option);
            ASSERT_FALSE(expected.isNull()) << icon;
            EXPECT_FALSE(got.isNull()) << icon;
            EXPECT_EQ(Pixels(got), Pixels(expected)) << icon << " direction " << direction;
            EXPECT_EQ(got.availableSizes(), expected.availableSizes()) << icon;
        }
        EXPECT_EQ(Pixels(lazy.standardIcon(icon)), Pixels(base->standardIcon(icon))) << icon;
    }
}

class LazyIconStyleWindow : public RunnerFixture {};

// The runner entry's style, in a window too narrow for its tool bar: the overflow button
// appears with the arrow the application's style draws.
TEST_F(LazyIconStyleWindow, TheToolBarsOverflowButtonShowsTheArrowInANarrowWindow) {
    const QIcon plainArrow =
        QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    GUITestRunner::UseLazyIconStyle();
    auto* installed = dynamic_cast<TLazyIconStyle*>(QApplication::style());
    ASSERT_NE(installed, nullptr);
    GUITestRunner::UseLazyIconStyle(); // once is enough: not a style over a style
    EXPECT_EQ(QApplication::style(), installed);
    EXPECT_EQ(dynamic_cast<TLazyIconStyle*>(installed->baseStyle()), nullptr);

    GUITestRunner::TGUITestRunner& form = NewRunner();
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window()));
    form.Window()->resize(120, form.Window()->height());
    auto* toolBar = form.Window()->findChild<QToolBar*>("MainToolBar");
    ASSERT_NE(toolBar, nullptr);
    auto* overflow = toolBar->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(overflow, nullptr);
    ASSERT_TRUE(WaitFor([&] { return overflow->isVisible(); }));
    EXPECT_EQ(Pixels(overflow->icon()), Pixels(plainArrow));
    EXPECT_FALSE(overflow->grab().toImage().isNull());
}

} // namespace
