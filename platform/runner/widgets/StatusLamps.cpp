/*
 * Draws the status lamps and command icons as vector shapes through an icon engine, and turns a
 * status into its word. Each QIcon holds an engine that knows only which picture to draw; painting
 * maps a 16-unit grid onto the square asked for. Lamps are built once and shared, while the
 * command icons are built at each call. The words come from the table of test outcomes, except the
 * one for a running test.
 */
#include "platform/runner/widgets/StatusLamps.h"

#include "platform/runner/widgets/RunProgressBar.h"
#include "platform/system/MulDiv.h"
#include "platform/testing/OutcomeRecord.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <iterator>

namespace GUITestRunner {

namespace {

// Covers both the lamps and the command icons, so it is wider than TTestStatus and is not
// converted from it.
enum class TPicture { NotRun, Running, Passed, Failed, Error, Run, RunFailed, Stop };

// Draws one picture into any square: the shapes are laid out on a 16 x 16 grid and
// scaled, so one definition serves every density.
class TPictureEngine : public QIconEngine {
public:
    explicit TPictureEngine(TPicture picture)
        : picture_(picture) {}
    // The picture is the engine's whole state, so a copy needs nothing more.
    QIconEngine* clone() const override { return new TPictureEngine(picture_); }
    // The base class paints into a pixmap it never clears: start from transparent.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    // Leaves the caller's painter as it found it: the hint, transform, opacity, pens and brushes
    // all end with restore.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The picture stays square and centred: in a 20 x 16 rectangle the side is 16 and the
        // picture moves 2 to the right.
        const int side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        // Comes after the shift, or the shift would be scaled too. A side of 24 gives a factor of
        // 1.5.
        painter->scale(side / 16.0, side / 16.0);
        if (mode == QIcon::Disabled) {
            painter->setOpacity(0.4);
        }
        Draw(*painter);
        painter->restore();
    }

private:
    // A factor of 150 divides the colour's brightness by 1.5, giving a rim darker than the fill.
    static QPen Outline(const QColor& colour) { return QPen(colour.darker(150), 1.0); }
    static QPen Mark() { return QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

    void Draw(QPainter& p) const {
        const QColor grey(0x8A, 0x90, 0x98), blue(0x2F, 0x7F, 0xE0), orange(0xE0, 0x8A, 0x00);
        // The progress bar's own colours, so a lamp and the bar agree on passed and failed.
        const QColor green = QColor::fromRgb(PassColour), red = QColor::fromRgb(FailColour);
        switch (picture_) {
        case TPicture::NotRun:
            // Half of the pen lies on each side of the line, so the ring reaches from 2.5 to 13.5
            // on the grid.
            p.setPen(QPen(grey, 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
            break;
        case TPicture::Running:
            p.setPen(Outline(blue));
            p.setBrush(blue);
            p.drawPolygon(QPolygonF({{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}}));
            break;
        case TPicture::Passed:
            p.setPen(Outline(green));
            p.setBrush(green);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(Mark());
            p.drawPolyline(QPolygonF({{4.8, 8.2}, {7, 10.5}, {11.2, 5.5}}));
            break;
        case TPicture::Failed:
            p.setPen(Outline(red));
            p.setBrush(red);
            p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
            p.setPen(Mark());
            p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            break;
        case TPicture::Error:
            p.setPen(Outline(orange));
            p.setBrush(orange);
            p.drawPolygon(QPolygonF({{8, 1.5}, {15, 14.5}, {1, 14.5}}));
            p.setPen(Mark());
            p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
            // The pen's round cap turns this single point into the dot of the exclamation mark.
            p.drawPoint(QPointF(8, 12.2));
            break;
        case TPicture::Run:
            p.setPen(Outline(green));
            p.setBrush(green);
            p.drawPolygon(QPolygonF({{4, 2.5}, {13.5, 8}, {4, 13.5}}));
            break;
        case TPicture::RunFailed:
            p.setPen(Outline(red));
            p.setBrush(red);
            p.drawPolygon(QPolygonF({{3, 1.5}, {14.5, 8}, {3, 14.5}}));
            p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 6), QPointF(8, 10));
            p.drawLine(QPointF(8, 6), QPointF(5, 10));
            break;
        case TPicture::Stop:
            p.setPen(Outline(red));
            p.setBrush(red);
            p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
            break;
        }
    }

    TPicture picture_;
};

QIcon Picture(TPicture picture) {
    // The icon takes ownership of the engine.
    return QIcon(new TPictureEngine(picture));
}

} // namespace

QIcon StatusLamp(TTestStatus status) {
    // Made once: a view asks for a lamp each time it paints a row.
    static const QIcon lamps[] = {Picture(TPicture::NotRun), Picture(TPicture::Running),
                                  Picture(TPicture::Passed), Picture(TPicture::Failed),
                                  Picture(TPicture::Error)};
    // The status is the index, so the lamps must stand in the order of TTestStatus. This checks
    // their number against the last status, Error, but not their order.
    static_assert(std::size(lamps) == static_cast<std::size_t>(TTestStatus::Error) + 1);
    return lamps[static_cast<std::size_t>(status)];
}

QString StatusWord(TTestStatus status) {
    // An outcome's words are every output's (WordsOf); running is the window's alone.
    using TestFramework::TOutcome;
    // The starting value is already the answer for NotRun, whose case just breaks.
    TOutcome outcome = TOutcome::NotRun;
    switch (status) {
    case TTestStatus::Running:
        return QStringLiteral("running");
    case TTestStatus::Passed:
        outcome = TOutcome::Passed;
        break;
    case TTestStatus::Failed:
        outcome = TOutcome::Failed;
        break;
    case TTestStatus::Error:
        outcome = TOutcome::Error;
        break;
    case TTestStatus::NotRun:
        break;
    }
    const std::string_view spoken = TestFramework::WordsOf(outcome).Spoken;
    // The length is passed because a string view need not end in a null character.
    return QString::fromLatin1(spoken.data(), static_cast<qsizetype>(spoken.size()));
}

QString OutcomeText(const QString& name, TTestStatus status) {
    return name + QStringLiteral(", ") + StatusWord(status);
}

QIcon RunIcon() {
    return Picture(TPicture::Run);
}

QIcon RunFailedIcon() {
    return Picture(TPicture::RunFailed);
}

QIcon StopIcon() {
    return Picture(TPicture::Stop);
}

QSize IconSizeAt(int pixelsPerInch) {
    // At 144 pixels per inch the side is 16 * 144 / 96 = 24; a density of zero or less falls back
    // to 16.
    const int side = pixelsPerInch > 0 ? sys::MulDiv(16, pixelsPerInch, 96) : 16;
    return {side, side};
}

} // namespace GUITestRunner
