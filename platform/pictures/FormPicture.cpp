#include "platform/pictures/FormPicture.h"

#include "platform/pictures/PinnedLook.h"
#include "platform/ui/StdCtrls.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace pictures {

namespace {

// A form sized by code may be anything; no picture is taken of one this large.
constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

const QColor BoundsColour(0x1f, 0x5f, 0xbf);
const QColor MinColour(0x12, 0x8a, 0x2e);
const QColor MaxColour(0xc8, 0x1e, 0x3c);

// Draws the edges a width and a height give from `origin`: a box when both are set, one
// edge of `span` length when only one is, nothing when neither (0 means no limit).
void DrawLimit(QPainter& painter, QPoint origin, int width, int height, QSize span) {
    if (width > 0 && height > 0) {
        painter.drawRect(QRect(origin, QSize(width, height)).adjusted(0, 0, -1, -1));
    } else if (width > 0) {
        const int x = origin.x() + width - 1;
        painter.drawLine(x, origin.y(), x, origin.y() + std::max(span.height(), 1) - 1);
    } else if (height > 0) {
        const int y = origin.y() + height - 1;
        painter.drawLine(origin.x(), y, origin.x() + std::max(span.width(), 1) - 1, y);
    }
}

void DrawControl(QPainter& painter, const ui::TControl& control, int density, bool isForm) {
    const QRect bounds =
        isForm ? QRect(0, 0, control.Width(), control.Height()) : BoundsInForm(control);
    const ui::TSizeConstraints& limits = control.Constraints();
    const int line = std::max(1, density / 96);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(BoundsColour, line, Qt::SolidLine));
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));

    painter.setPen(QPen(MinColour, 2 * line, Qt::DashLine));
    DrawLimit(painter, bounds.topLeft(), limits.MinWidth(), limits.MinHeight(), bounds.size());
    painter.setPen(QPen(MaxColour, 2 * line, Qt::DotLine));
    DrawLimit(painter, bounds.topLeft(), limits.MaxWidth(), limits.MaxHeight(), bounds.size());

    // The name in a small tag inside the top-left corner.
    const QString name = QString::fromStdString(ControlName(control));
    const QFontMetrics metrics(painter.font());
    const QRect tag(bounds.topLeft() + QPoint(line, line),
                    QSize(metrics.horizontalAdvance(name) + 4, metrics.height()));
    painter.fillRect(tag, QColor(255, 255, 255, 220));
    painter.setPen(BoundsColour);
    painter.drawText(tag, Qt::AlignCenter, name);
}

void DrawChildren(QPainter& painter, const ui::TWinControl& parent, int density) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
        const ui::TControl& control = *parent.Controls(i);
        if (!control.Visible()) {
            continue;
        }
        DrawControl(painter, control, density, false);
        if (const auto* container = dynamic_cast<const ui::TWinControl*>(&control)) {
            DrawChildren(painter, *container, density);
        }
    }
}

} // namespace

QRect BoundsInForm(const ui::TControl& control) {
    QPoint origin(control.Left(), control.Top());
    for (const ui::TWinControl* parent = control.Parent(); parent && parent->Parent();
         parent = parent->Parent()) {
        origin += QPoint(parent->Left(), parent->Top());
    }
    return QRect(origin, QSize(control.Width(), control.Height()));
}

std::string ControlName(const ui::TControl& control) {
    const ui::TWinControl* parent = control.Parent();
    if (dynamic_cast<const ui::TBoundLabel*>(&control) && parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            const auto* edit = dynamic_cast<const ui::TLabeledEdit*>(parent->Controls(i));
            if (edit && edit->EditLabel() == &control) {
                return edit->Name() + ".EditLabel";
            }
        }
    }
    if (!parent) {
        return control.ClassName(); // a form: its class says more than its variable's name
    }
    return control.Name().empty() ? control.ClassName() : control.Name();
}

bool Picturable(ui::TForm& form) {
    const QSize size = form.Handle()->size();
    return !size.isEmpty() && qint64{size.width()} * size.height() <= MaxPicturePixels;
}

QImage PictureOfForm(ui::TForm& form) {
    QWidget* window = form.Handle();
    window->ensurePolished();
    if (!Picturable(form)) {
        return {};
    }
    const QSize size = window->size();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(window->palette().color(QPalette::Window));
    window->render(&picture, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

QImage OverlayPicture(const QImage& picture, ui::TForm& form, int density) {
    if (picture.isNull()) {
        return {};
    }
    QImage overlay = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&overlay);
    // Washed out, so that the drawn boxes stand out from the form's own lines.
    painter.fillRect(overlay.rect(), QColor(255, 255, 255, 140));
    QFont font(QString::fromUtf8(PinnedFontFamily));
    font.setPixelSize(std::max(8, 10 * density / 96));
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    DrawChildren(painter, form, density);
    DrawControl(painter, form, density, true);
    painter.end();
    return overlay;
}

QByteArray EncodePng(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // For PNG, quality 80 is zlib's fastest level: as small as the strongest on pictures of
    // forms (large flat areas), at a sixth of the time.
    writer.setQuality(80);
    writer.write(picture);
    return bytes;
}

} // namespace pictures
