// The start-up benchmark's clock: starts a program and waits, on one X connection opened
// before it starts, for the map event of its window, then for it to idle, and prints
// "MILLISECONDS-TO-MAPPED PEAK-KB". Polling for the window instead (a process started every
// few milliseconds to look) takes the processor from the program it measures.
//
// Usage: bench_wait_mapped TITLE IDLE_MS PROGRAM [ARGUMENT...]
// The window is the first one mapped whose _NET_WM_PID is the program's and whose name is
// TITLE. The program's own output goes to /dev/null; it is ended with SIGTERM.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto MapTimeout = std::chrono::seconds(20);

// A window may be gone by the time its properties are read: not an error here.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

long WindowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

bool NamedSo(Display* display, Window window, const char* title) {
    char* name = nullptr;
    const bool same =
        XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
    if (name != nullptr) {
        XFree(name);
    }
    return same;
}

long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE IDLE_MS PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    const int idleMs = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreError);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // Selected before the program starts, so that its map event cannot come first.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[3], &actions, nullptr, argv + 3, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[3], std::strerror(spawned));
        return 2;
    }

    bool mapped = false;
    Clock::time_point end;
    while (!mapped) {
        while (!mapped && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                const Window window = event.xmap.window;
                mapped =
                    WindowPid(display, window, pidAtom) == pid && NamedSo(display, window, title);
            }
        }
        if (mapped) {
            end = Clock::now();
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + MapTimeout -
                                                                                Clock::now());
        int status = 0;
        if (left.count() <= 0 || waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "no window %s of %s\n", title, argv[3]);
            End(pid);
            return 1;
        }
        // At most 100 ms a wait, to notice a program that ends without a window.
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    }
    XCloseDisplay(display);

    std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    const long peak = PeakKb(pid);
    End(pid);
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    std::printf("%.1f %ld\n", ms, peak);
    return peak < 0 ? 1 : 0;
}
