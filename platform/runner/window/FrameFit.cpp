// Fitting the window's frame into the screen: the arithmetic, and the watch on the window
// until its window manager has framed it.

#include "platform/runner/window/FrameFit.h"

#include "platform/system/MulDiv.h"
#include "platform/ui/Screen.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace GUITestRunner {

// The client is widened to its whole frame, ReachablePlacement places that frame, and the same
// margins are taken off again. With margins 4, 24, 4, 4, a client at 0,0 of 800x600 becomes a
// frame at -4,-24 of 808x628; if that frame is moved to 0,0, the client comes back at 4,24 with
// its size unchanged.
TPlacement FramedPlacement(const TPlacement& client, const TFrameMargins& margins,
                           std::span<const TScreenArea> screens) {
    // The margins are held in 64 bits so that adding them to a coordinate near the int limits
    // cannot overflow before the result is saturated.
    const std::int64_t left = std::max(0, margins.Left);
    const std::int64_t top = std::max(0, margins.Top);
    const std::int64_t across = left + std::max(0, margins.Right);
    const std::int64_t down = top + std::max(0, margins.Bottom);
    const TPlacement frame{sys::SaturateToInt32(client.Left - left),
                           sys::SaturateToInt32(client.Top - top),
                           sys::SaturateToInt32(client.Width + across),
                           sys::SaturateToInt32(client.Height + down), client.Maximized};
    const TPlacement fitted = ReachablePlacement(frame, screens);
    // The floor of 1 matters when the margins take up the whole fitted frame: the client never
    // gets an empty or negative size.
    return {sys::SaturateToInt32(fitted.Left + left), sys::SaturateToInt32(fitted.Top + top),
            sys::SaturateToInt32(std::max<std::int64_t>(1, fitted.Width - across)),
            sys::SaturateToInt32(std::max<std::int64_t>(1, fitted.Height - down)),
            client.Maximized};
}

TFrameMargins FrameMarginsOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    // QRect's right() and bottom() lie one pixel inside the true edge, but they do so for both
    // rectangles, so the difference is exact: a frame ending at 807 around a client ending at 803
    // gives 4.
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// A top panel, or a bottom one with its shadow, at 96 ppi: GNOME's bar and weston's panel
// are 32 pixels, KDE Plasma's is 44.
constexpr int PanelRoom = 48;

TScreenArea UsableArea(const QRect& available, const QRect& whole, bool panels, int pixelsPerInch) {
    QRect area = available;
    // Room is taken off only when the available area equals the whole screen; a smaller one shows
    // that the platform has already left out its panels. At 192 ppi the room is 96 pixels, so a
    // screen 1080 high keeps 984.
    if (panels && area == whole) {
        const int room = sys::MulDiv(PanelRoom, pixelsPerInch > 0 ? pixelsPerInch : 96, 96);
        area.setHeight(std::max(1, area.height() - room));
    }
    return {area.left(), area.top(), area.width(), area.height()};
}

TScreenArea UsableArea(const QScreen& screen) {
    return UsableArea(screen.availableGeometry(), screen.geometry(),
                      QGuiApplication::platformName() == "wayland",
                      ui::Screen ? ui::Screen->PixelsPerInch() : 96);
}

std::vector<TScreenArea> AvailableScreenAreas() {
    std::vector<TScreenArea> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.push_back(UsableArea(*screen));
    }
    return areas;
}

TScreenArea AvailableAreaOf(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen && widget && widget->parentWidget()) {
        screen = widget->parentWidget()->window()->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // Without a screen a fixed area stands in, so callers still get a size they can fit a window
    // to.
    if (!screen) {
        return {0, 0, 1024, 768};
    }
    return UsableArea(*screen);
}

// At 192 ppi this gives borders of 8 and a title bar of 48; a density of 0 or less counts as 96.
TFrameMargins ExpectedFrame(int pixelsPerInch) {
    const int ppi = pixelsPerInch > 0 ? pixelsPerInch : 96;
    const int border = sys::MulDiv(4, ppi, 96);
    return {border, sys::MulDiv(24, ppi, 96), border, border};
}

// Width and height are limited separately, so the proportions may change. A wanted 1000x800 with
// margins 4, 24, 4, 4 in a 1024x768 area becomes 1000x740.
QSize FittedSize(QSize wanted, const TFrameMargins& frame, const TScreenArea& area) {
    const std::int64_t across = std::int64_t(std::max(0, frame.Left)) + std::max(0, frame.Right);
    const std::int64_t down = std::int64_t(std::max(0, frame.Top)) + std::max(0, frame.Bottom);
    const auto fitted = [](int size, std::int64_t room) {
        return static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(size, room), 1,
                                                         std::numeric_limits<int>::max()));
    };
    return {fitted(wanted.width(), area.Width - across),
            fitted(wanted.height(), area.Height - down)};
}

// Looks at the window whenever the window manager may have framed it, and for a while
// after it is shown, since a frame can be announced without a move.
class TFrameKeeper::TFilter : public QObject {
public:
    // The window owns the filter as its child, while keeper_ is a plain reference: the keeper has
    // to outlive the filter, which its destructor ensures by deleting it.
    TFilter(QWidget& window, TFrameKeeper& keeper)
        : QObject(&window)
        , keeper_(keeper) {
        poll_.setInterval(50);
        connect(&poll_, &QTimer::timeout, this, [this] {
            // Polling ends with the fit or after three seconds, so a window that never gets a
            // frame is not polled forever.
            if (keeper_.FitIfFramed() || since_.elapsed() > 3000) {
                poll_.stop();
            }
        });
        window.installEventFilter(this);
    }
    // Both timers restart, so each show or new placement gets the full three seconds.
    void Watch() {
        since_.start();
        poll_.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
            Watch();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            keeper_.FitIfFramed();
            break;
        default:
            break;
        }
        // The filter only observes: returning false lets the window handle the event as usual.
        return false;
    }

private:
    TFrameKeeper& keeper_;
    QTimer poll_;
    QElapsedTimer since_;
};

TFrameKeeper::TFrameKeeper(QWidget& window)
    : window_(&window)
    , filter_(new TFilter(window, *this)) {}

TFrameKeeper::~TFrameKeeper() {
    // The QPointer is null when the window went first and took the filter with it, and deleting
    // null does nothing.
    delete filter_.data();
}

// A hidden window only gets the pending mark here; its Show event starts the polling later.
void TFrameKeeper::Placed() {
    pending_ = true;
    if (!FitIfFramed() && window_ && window_->isVisible()) {
        static_cast<TFilter*>(filter_.data())->Watch();
    }
}

// True means that a pending placement was settled by this call. With nothing pending the answer is
// false, even for a window that has its frame.
bool TFrameKeeper::FitIfFramed() {
    if (!pending_ || !window_ || !window_->isVisible()) {
        return false;
    }
    if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        pending_ = false; // the window manager fits those itself
        return true;
    }
    const TFrameMargins margins = FrameMarginsOf(*window_);
    // Margins of all 0 are read as not framed yet, so the placement stays pending for the next
    // event or poll.
    if (margins == TFrameMargins{}) {
        return false;
    }
    // Cleared before setGeometry, whose move and resize events can come back here through the
    // filter; the second call then returns at once instead of fitting again.
    pending_ = false;
    const std::vector<TScreenArea> screens = AvailableScreenAreas();
    const QRect client = window_->geometry();
    const TPlacement now{client.left(), client.top(), client.width(), client.height(), false};
    const TPlacement fitted = FramedPlacement(now, margins, screens);
    if (!(fitted == now)) {
        window_->setGeometry(fitted.Left, fitted.Top, fitted.Width, fitted.Height);
    }
    return true;
}

namespace {

class TKeptFrame : public QObject {
public:
    explicit TKeptFrame(QWidget& window)
        : QObject(&window)
        , keeper_(window) {
        keeper_.Placed();
    }

private:
    TFrameKeeper keeper_;
};

} // namespace

void KeepFrameInArea(QWidget& window) {
    new TKeptFrame(window); // a child of the window
}

} // namespace GUITestRunner
