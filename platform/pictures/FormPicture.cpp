#include "platform/pictures/FormPicture.h"

#include "platform/pictures/PinnedLook.h"
#include "platform/ui/StdCtrls.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace pictures {

namespace {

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

namespace {

// The largest picture the program takes, decoded as it is taken (32 bits a pixel): any
// picture it writes, at any density, is read back within it.
constexpr qint64 MaxPictureBytes = MaxPicturePixels * 4;

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Whole MiB, rounded up, of `pixels` (below 2^62: a header's sides are below 2^31) at
// `bytesPerPixel`, in integers: the product itself may pass 2^64.
std::string MiB(std::uint64_t pixels, std::uint64_t bytesPerPixel) {
    constexpr std::uint64_t Mi = 1 << 20;
    const std::uint64_t mib =
        (pixels / Mi) * bytesPerPixel + ((pixels % Mi) * bytesPerPixel + Mi - 1) / Mi;
    return std::to_string(mib) + " MiB";
}

std::string TooLarge(qint64 width, qint64 height, int bytesPerPixel) {
    return "is " + std::to_string(width) + " × " + std::to_string(height) + " px, " +
           MiB(std::uint64_t(width) * std::uint64_t(height), std::uint64_t(bytesPerPixel)) +
           " decoded: larger than any picture of a form this program takes (" +
           MiB(std::uint64_t(MaxPicturePixels), 4) + " at most)";
}

} // namespace

TDecodedPng DecodePng(std::string_view png) {
    TDecodedPng decoded;
    constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.starts_with(Signature)) {
        decoded.Problem = png.size() < Signature.size() && Signature.starts_with(png)
                              ? "is cut short: it ends after " + std::to_string(png.size()) +
                                    " bytes, within the signature of a PNG file"
                              : "is not a PNG file: it does not begin as one";
        return decoded;
    }
    // The chunks, each its length, type, data and checksum: the header first, IEND last.
    qint64 width = 0;
    qint64 height = 0;
    bool ended = false;
    std::string cutIn; // the chunk the file ends in
    for (std::size_t at = Signature.size(); at < png.size() && !ended;) {
        if (png.size() - at < 8) {
            cutIn = "a chunk's length and type";
            break;
        }
        const std::uint32_t length = BigEndian32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        if (at == Signature.size() && (type != "IHDR" || length != 13)) {
            decoded.Problem = "is not a PNG file: it does not begin with a PNG header";
            return decoded;
        }
        if (png.size() - at - 8 < std::uint64_t{length} + 4) {
            cutIn = "its " + std::string(type) + " chunk";
            break;
        }
        if (type == "IHDR") {
            width = BigEndian32(png, at + 8);
            height = BigEndian32(png, at + 12);
            // PNG's own bounds, which libpng would refuse with a line of its own.
            if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
                decoded.Problem = "is not a PNG picture: its header gives it " +
                                  std::to_string(width) + " × " + std::to_string(height) +
                                  " px, which PNG does not allow";
                return decoded;
            }
            // Told before the rest is looked at: such a picture is refused whatever follows.
            if (width * height > MaxPicturePixels) {
                decoded.Problem = TooLarge(width, height, 4);
                return decoded;
            }
        }
        ended = type == "IEND";
        at += std::size_t{length} + 12;
    }
    if (!ended) {
        decoded.Problem =
            "is cut short: it ends after " + std::to_string(png.size()) + " bytes, " +
            (cutIn.empty() ? "before the chunk that ends a PNG file" : "in the middle of " + cutIn);
        return decoded;
    }

    QByteArray bytes = QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    const int bytesPerPixel = int(QImage::toPixelFormat(format).bitsPerPixel()) / 8;
    if (format != QImage::Format_Invalid &&
        qint64{size.width()} * size.height() * bytesPerPixel > MaxPictureBytes) {
        decoded.Problem = TooLarge(width, height, bytesPerPixel); // 16 bits a channel
        return decoded;
    }
    // Qt refuses to allocate more than its reading limit (128 MiB, passed by the program's
    // own pictures from 1737 ppi), a setting of the whole process. A picture of the right
    // size and format, made here, is read into in place, so this read alone goes past it,
    // as far as MaxPictureBytes.
    QImage picture;
    if (!size.isEmpty() && format != QImage::Format_Invalid) {
        picture = QImage(size, format);
    }
    if (!reader.read(&picture)) {
        decoded.Problem = "cannot be read as a PNG picture: " + reader.errorString().toStdString();
        return decoded;
    }
    decoded.Picture = std::move(picture);
    return decoded;
}

} // namespace pictures
