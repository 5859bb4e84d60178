#pragma once

// Accessibility on, as a screen reader turns it on. run.sh starts such a benchmark on an
// X server with a session bus, the accessibility bus and a client listening for the events
// a reader listens for, and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1: Qt's bridge then sends an
// event on the bus for each change a view announces and keeps the accessible objects it
// has handed out up to date. A reader reads the view once: its interface and the cells on
// screen are made, as a reader's first look makes them.

#include <QAccessible>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace bench {

// "a11y" as the benchmark's last argument.
inline bool ReaderAsked(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[argc - 1], "a11y") == 0;
}

// Reads `view` as a reader's first look does: the view, its first `cells` children and
// their names. False, said on standard error, when Qt's accessibility is off (no bridge:
// offscreen, or no accessibility bus), so that no figure is taken without it.
inline bool ReadLikeAScreenReader(QWidget& view, int cells = 64) {
    if (!QAccessible::isActive()) {
        std::fprintf(stderr, "accessibility is off: run it on a display with "
                             "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and the accessibility bus\n");
        return false;
    }
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    if (!iface) {
        return false;
    }
    (void)iface->text(QAccessible::Name);
    const int count = iface->childCount();
    for (int i = 0; i < count && i < cells; ++i) {
        if (QAccessibleInterface* cell = iface->child(i)) {
            (void)cell->text(QAccessible::Name);
            (void)cell->state();
        }
    }
    return true;
}

} // namespace bench
