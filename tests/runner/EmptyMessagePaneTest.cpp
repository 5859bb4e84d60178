// The empty message pane's stand-in must look and lay out as the read-only text field it
// stands for (a window built with it must not change when the real pane takes its place),
// and hand the user over to that field when reached.

#include "platform/runner/widgets/EmptyMessagePane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

using GUITestRunner::TEmptyMessagePane;

const QString Placeholder = "Select a failure or error to see its full message.";

std::unique_ptr<QPlainTextEdit> RealPane() {
    auto pane = std::make_unique<QPlainTextEdit>();
    pane->setReadOnly(true);
    pane->setPlaceholderText(Placeholder);
    return pane;
}

QImage Shot(QWidget& widget, const QSize& size) {
    widget.resize(size);
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Wide, narrow enough to wrap the placeholder, too low for all of it, and both.
TEST(EmptyMessagePane, DrawsWhatTheEmptyReadOnlyFieldDraws) {
    for (const QSize size : {QSize(600, 140), QSize(120, 140), QSize(300, 18), QSize(60, 30)}) {
        const auto real = RealPane();
        TEmptyMessagePane standIn(Placeholder, [] { return nullptr; });
        EXPECT_EQ(Shot(standIn, size), Shot(*real, size)) << size.width() << "x" << size.height();
    }
}

TEST(EmptyMessagePane, AsksTheLayoutForWhatTheFieldAsks) {
    const auto real = RealPane();
    TEmptyMessagePane standIn(Placeholder, [] { return nullptr; });
    EXPECT_EQ(standIn.sizeHint(), real->sizeHint());
    EXPECT_EQ(standIn.minimumSizeHint(), real->minimumSizeHint());
    EXPECT_EQ(standIn.sizePolicy(), real->sizePolicy());
    EXPECT_EQ(standIn.focusPolicy(), real->focusPolicy());
    EXPECT_EQ(standIn.viewport()->cursor().shape(), real->viewport()->cursor().shape());
}

// Reached by Tab, a click or the context menu, it calls for the real pane.
TEST(EmptyMessagePane, CallsForTheRealPaneWhenReached) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPlainTextEdit;
    layout->addWidget(before);
    QPlainTextEdit real;
    int calls = 0;
    auto* standIn = new TEmptyMessagePane(Placeholder, [&] {
        ++calls;
        return &real;
    });
    layout->addWidget(standIn);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(calls, 0); // shown and painted, not reached
    before->setFocus();
    before->setTabChangesFocus(true);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_GE(calls, 1);
    const int tabbed = calls;
    QTest::mouseClick(standIn->viewport(), Qt::LeftButton);
    EXPECT_GT(calls, tabbed);
    const int clicked = calls;
    // The context menu asked for here opens in the real pane.
    real.setContextMenuPolicy(Qt::CustomContextMenu);
    int menus = 0;
    QObject::connect(&real, &QWidget::customContextMenuRequested, [&] { ++menus; });
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5),
                           standIn->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(standIn->viewport(), &menu);
    EXPECT_GT(calls, clicked);
    EXPECT_EQ(menus, 1);
}

} // namespace
