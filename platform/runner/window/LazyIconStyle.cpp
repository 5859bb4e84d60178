// The overflow arrows as icons that ask the base style for themselves when first needed.

#include "platform/runner/window/LazyIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace GUITestRunner {

namespace {

// Stands for the base style's standard icon until something wants its pixels or sizes.
class TLazyIconEngine : public QIconEngine {
public:
    TLazyIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                    const QWidget* widget)
        // QPointer holds no pointer to const; neither is written through.
        : style_(const_cast<QStyle*>(style))
        , which_(which)
        , widget_(const_cast<QWidget*>(widget)) {
        if (option) {
            option_ = *option;
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        Icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode,
                 QIcon::State state) override {
        Icon().addFile(fileName, size, mode, state);
    }
    QString iconName() override { return Icon().name(); }
    // The arrows are files of Qt's: not null, and no reason to read them to say so.
    bool isNull() override { return icon_ ? icon_->isNull() : false; }
    QString key() const override { return QStringLiteral("TLazyIconEngine"); }
    QIconEngine* clone() const override { return new TLazyIconEngine(*this); }

private:
    QIcon& Icon() {
        if (!icon_) {
            icon_ = style_ ? style_->standardIcon(which_, option_ ? &*option_ : nullptr, widget_)
                           : QIcon();
        }
        return *icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<QWidget> widget_;
    std::optional<QStyleOption> option_; // its direction chooses the arrow
    std::optional<QIcon> icon_;
};

} // namespace

TLazyIconStyle::TLazyIconStyle(QStyle* base)
    : QProxyStyle(base) {}

QIcon TLazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    // A plain option only (the buttons pass one for its direction): a derived one would be
    // cut down to its base when kept.
    const bool plain = !option || option->type == QStyleOption::SO_Default;
    if (plain && (icon == SP_ToolBarHorizontalExtensionButton ||
                  icon == SP_ToolBarVerticalExtensionButton)) {
        return QIcon(new TLazyIconEngine(baseStyle(), icon, option, widget));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void UseLazyIconStyle() {
    QStyle* style = QApplication::style();
    if (style && !dynamic_cast<TLazyIconStyle*>(style)) {
        QApplication::setStyle(new TLazyIconStyle(style));
    }
}

} // namespace GUITestRunner
