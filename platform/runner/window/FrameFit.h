#pragma once

// The window's whole frame, title bar included, on its screen. Placement speaks of the
// client area, but the user drags the window by its title bar: the frame the window
// manager adds is fitted into the screen's available area, not just the client area. The
// frame is known only once the window manager has framed the window, so a placement is
// checked again then.

#include "platform/runner/settings/SettingsGeometry.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <span>

class QObject;
class QScreen;
class QWidget;

namespace GUITestRunner {

// What the window manager adds around the client area, in device pixels.
struct TFrameMargins {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TFrameMargins&) const = default;
};

// The client placement moved and shrunk as little as needed for the frame around it to
// lie within one of the screens (see ReachablePlacement). Margins are taken as at least 0.
TPlacement FramedPlacement(const TPlacement& client, const TFrameMargins& margins,
                           std::span<const TScreenArea> screens);

// The margins of a shown top-level widget (all 0 before the window manager framed it).
TFrameMargins FrameMarginsOf(const QWidget& window);

// A screen's area that a window may take: its available geometry, less room for a desktop's
// panel where the platform tells no work area (Wayland gives every client the whole
// output, and a window fitted to it would hide its status bar under the panel).
// `panels`: the platform hides them; `pixelsPerInch` sizes the room.
TScreenArea UsableArea(const QRect& available, const QRect& whole, bool panels, int pixelsPerInch);
// That of `screen`, at the screen object's density.
TScreenArea UsableArea(const QScreen& screen);

// The usable areas of the screens now.
std::vector<TScreenArea> AvailableScreenAreas();

// The available area of the screen `widget` is on (for a window not shown yet, the screen
// of the window it belongs to), else the primary screen's; a 1024x768 area without screens.
TScreenArea AvailableAreaOf(const QWidget* widget);

// The frame a window manager is expected to add at `pixelsPerInch`, before it has framed a
// window: a title bar and borders a little larger than usual (openbox at 192 adds about
// 30 pixels of title bar). Sizing for it lets a window open inside the area; TFrameKeeper
// fits it again once the real frame is known.
TFrameMargins ExpectedFrame(int pixelsPerInch);

// `wanted` shrunk as needed for it and `frame` around it to fit in `area` (at least 1x1).
QSize FittedSize(QSize wanted, const TFrameMargins& frame, const TScreenArea& area);

// Keeps a placement's frame on the screen: after Place, the window is fitted again as soon
// as its frame is known (at once when it is already framed), once; moves the user makes
// afterwards are left alone.
class TFrameKeeper {
public:
    explicit TFrameKeeper(QWidget& window);
    ~TFrameKeeper();
    TFrameKeeper(const TFrameKeeper&) = delete;
    TFrameKeeper& operator=(const TFrameKeeper&) = delete;

    // The window's client placement was just set: fit its frame once it is known.
    void Placed();
    // Fits now if the frame is known; false while it is not.
    bool FitIfFramed();

private:
    class TFilter;
    QPointer<QWidget> window_;
    QPointer<QObject> filter_;
    bool pending_ = false;
};

// A TFrameKeeper that lives as long as `window` (a dialog Qt places itself): its frame is
// fitted once when the window manager has framed it.
void KeepFrameInArea(QWidget& window);

} // namespace GUITestRunner
