// Small X11 helper for the end-to-end tests, for what xdotool cannot do:
//   xtool close WINDOW          ask a window to close, as a window manager's close box does
//                               (a WM_DELETE_WINDOW client message)
//   xtool top                   print the topmost visible top-level window
//   xtool run IMAGE RRGGBB      print the longest horizontal run of pixels of one colour in
//                               a screenshot (the runner's progress bar is drawn in solid
//                               colours, so its filled length can be read off a picture)

// Qt first: Xlib defines macros (Status, None, Bool) that clash with Qt's headers.
#include <QColor>
#include <QImage>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int CloseWindow(const char* windowId) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xtool: cannot open the display\n");
        return 2;
    }
    const Window window = std::strtoul(windowId, nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}

int TopWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xtool: cannot open the display\n");
        return 2;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    // The children come bottom to top in stacking order.
    Window top = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            top = children[i];
        }
    }
    if (children) {
        XFree(children);
    }
    XCloseDisplay(display);
    std::printf("%lu\n", top);
    return top ? 0 : 1;
}

int LongestRun(const char* imagePath, const char* hexColour) {
    const QImage image(QString::fromLocal8Bit(imagePath));
    if (image.isNull()) {
        std::fprintf(stderr, "xtool: cannot read %s\n", imagePath);
        return 2;
    }
    const QRgb wanted = QColor(QString("#") + hexColour).rgb();
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = image.pixel(x, y) == wanted ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    std::printf("%d\n", longest);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "close" && argc == 3) {
        return CloseWindow(argv[2]);
    }
    if (command == "top" && argc == 2) {
        return TopWindow();
    }
    if (command == "run" && argc == 4) {
        return LongestRun(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: xtool close WINDOW | xtool top | xtool run IMAGE RRGGBB\n");
    return 2;
}
